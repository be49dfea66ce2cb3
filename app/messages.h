// Private window messages of the main window. The canvas messages belong to
// the canvas (imaging/canvas_window.h); this one is the loader's.
#pragma once

#include <windows.h>

#include "imaging/canvas_window.h"

namespace viewer {

// Posted by the loading thread to the main window. wParam 0; lParam is a
// LoadResult* allocated with new. A successful PostMessageW hands ownership to
// the receiver, which must delete it, also when it drains the queue at close.
inline constexpr UINT WMU_LOAD_RESULT = WM_APP + 20;

}  // namespace viewer
