// A text a container holds (a PNG text chunk, an EXIF UserComment) and the
// ceiling every such text is read within.
#pragma once

#include <cstddef>
#include <string>

#include "core/units.h"

namespace viewer {

// Ceiling for one embedded text and for the sum of a PNG's texts; each reader
// says whether it counts bytes or UTF-16 code units.
inline constexpr std::size_t kMaxTextUnits = 4 * kMiB;

struct TextEntry {
    std::u16string name;  // PNG keyword, or "UserComment" for JPEG and WebP
    std::u16string text;
};

}  // namespace viewer
