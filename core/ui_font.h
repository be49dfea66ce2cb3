// The one interface font of every window of the program, at a window's DPI.
#pragma once

#include <windows.h>

#include "core/gdi_handles.h"

namespace viewer {

inline constexpr wchar_t kUiFontFace[] = L"Yu Gothic UI";
inline constexpr int kUiFontHeight = 14;  // DIP, character height

// "Yu Gothic UI", 14 DIP high at `dpi`, normal weight, default character set.
UniqueFont makeUiFont(int dpi);

}  // namespace viewer
