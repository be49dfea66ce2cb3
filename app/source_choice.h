// Choosing which prompt source the image-information page shows.
#pragma once

#include <cstddef>

#include "app/main_state.h"

namespace viewer {

// Commands 131-135 and Ctrl+1..5; kind 0..4 (generated, template, hires, tipo, other).
void chooseSourceKind(MainWindowState& state, std::size_t kind);

}  // namespace viewer
