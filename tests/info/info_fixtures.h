// The small generator file the tarnwick-info tests put into folders.
#pragma once

#include <string>
#include <string_view>

#include "testing/fixture_writers.h"

namespace viewer::fixtures {

// A WebUI PNG whose prompt tells the files apart.
inline Bytes webUiPng(std::string_view prompt) {
    return pngWithChunks({tEXt("parameters", std::string(prompt) + "\nNegative prompt: bad\nSteps: 20, Seed: 1")});
}

}  // namespace viewer::fixtures
