// Tooltips of disabled buttons. Windows sends the mouse messages over a
// disabled child to its parent, so a tool that subclasses the child never sees
// them; the main window hands them on to the tooltip in the child's name.
#pragma once

#include <windows.h>

#include "app/main_state.h"

namespace viewer {

// WM_MOUSEMOVE of the main window (client coordinates in lParam).
void relayMouseToDisabledChild(const MainWindowState& state, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace viewer
