// The children of the main window, created once in WM_CREATE.
#pragma once

#include <windows.h>

#include "app/main_state.h"
#include "core/gdi_handles.h"
#include "core/ui_font.h"

namespace viewer {

// Wide enough for a full generation setting line without wrapping every few words.
inline constexpr int kTooltipMaxWidth = 700;

// Tabs, status line, tooltip, then both pages in their fixed order. A control
// that cannot be created raises, leaving the ones after it uncreated.
void createMainWindowControls(MainWindowState& state);

}  // namespace viewer
