// Tooltips that also show over disabled controls. Windows sends the mouse
// messages over a disabled child to its parent, so a tool that subclasses the
// child never sees them. Each such control therefore gets a second tool on
// the main window covering the control's rectangle, which the tooltip finds
// when the pointer is over the parent's area under the disabled child.
#pragma once

#include "app/main_state.h"

namespace viewer {

// The parent tool of control `id` with the text last stored for it in
// controlTips (setControlTip stores it first).
void setParentAreaTip(MainWindowState& state, int id);
// Moves every parent tool to its control's current rectangle (empty while the
// control is hidden); part of every layout pass.
void placeParentAreaTips(const MainWindowState& state);

}  // namespace viewer
