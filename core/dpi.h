// Layout numbers are written in 96-DPI units and scaled at the point of use.
#pragma once

#include <windows.h>

namespace viewer {

inline constexpr int kBaseDpi = 96;

// MulDiv rounds to nearest, so 1-DIP gaps survive at 125 %.
inline int scaled(int v96, int dpi) {
    return MulDiv(v96, dpi, kBaseDpi);
}

// Pixels back to DIP, for the width and height the layout tables are keyed on.
inline int unscaled(int pixels, int dpi) {
    return MulDiv(pixels, kBaseDpi, dpi);
}

}  // namespace viewer
