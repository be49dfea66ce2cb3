// The window's side of loading: resetting the view when an image is asked
// for, and taking over what the loading thread read.
#pragma once

#include <string>

#include "app/loader.h"
#include "app/main_state.h"

namespace viewer {

// An image opened by the user closes the viewer; a step through the folder
// keeps it open and shows the new image in it.
enum class OpenKind { Open, Step };

// The status line while an image is read; anything else there means the read ended.
inline constexpr char16_t kReadingStatus[] = u"画像と生成情報を読み取り中…";

// Queues the path, then shows the "loading" state of the image-information
// page; a step to a neighbour read ahead is shown at once instead. False,
// with nothing changed, once the window is closing.
bool openImage(MainWindowState& state, const std::u16string& path, OpenKind kind = OpenKind::Open);
// WMU_LOAD_RESULT: takes ownership of the record; a stale one is dropped.
void takeLoadResult(MainWindowState& state, LoadResult* result);

}  // namespace viewer
