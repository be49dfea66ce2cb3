// The window's side of loading: resetting the view when an image is asked
// for, and taking over what the loading thread read.
#pragma once

#include <string>

#include "app/loader.h"
#include "app/main_state.h"

namespace viewer {

// Queues the path, then shows the "loading" state of the image-information
// page. False, with nothing changed, once the window is closing.
bool openImage(MainWindowState& state, const std::u16string& path);
// WMU_LOAD_RESULT: takes ownership of the record; a stale one is dropped.
void takeLoadResult(MainWindowState& state, LoadResult* result);

}  // namespace viewer
