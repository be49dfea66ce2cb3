// The children of the main window, created once in WM_CREATE.
#pragma once

#include <windows.h>

#include "core/gdi_handles.h"
#include "core/units.h"

namespace viewer {

struct MainWindowState;

inline constexpr wchar_t kUiFontFace[] = L"Yu Gothic UI";
inline constexpr int kUiFontHeight = 14;  // DIP, character height
// Wide enough for a full generation setting line without wrapping every few words.
inline constexpr int kTooltipMaxWidth = 700;
// EM_LIMITTEXT for every edit: room for the longest embedded text the readers accept (3 x 4 Mi).
inline constexpr LPARAM kEditTextLimit = 12 * kMiB;

UniqueFont makeUiFont(int dpi);

// Tabs, status line, tooltip, then both pages in their fixed order. A control
// that cannot be created raises, leaving the ones after it uncreated.
void createMainWindowControls(MainWindowState& state);

}  // namespace viewer
