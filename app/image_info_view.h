// The image-information page drawn from the state.
#pragma once

#include "app/main_state.h"

namespace viewer {

// Every text, state and tooltip of the page from the state, then one layout pass.
void refreshImageInfo(MainWindowState& state);

}  // namespace viewer
