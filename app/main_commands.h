// WM_COMMAND dispatch of the main window: buttons, menu commands and the
// shortcuts that send them.
#pragma once

#include "app/main_state.h"

namespace viewer {

void routeCommand(MainWindowState& state, int id, int code);

}  // namespace viewer
