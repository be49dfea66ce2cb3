// Files dropped on the main window (WM_DROPFILES).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace viewer {

// The first dropped path, empty when there is none. The drop's memory is the
// receiver's to free: it is released here on every path, also when taking the
// path raises.
std::u16string takeFirstDroppedPath(HDROP drop);

}  // namespace viewer
