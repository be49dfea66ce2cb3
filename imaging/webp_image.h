// One decoded image ready for display, for every format despite its name:
// top-down rows of premultiplied B, G, R, A bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image_limits.h"

namespace viewer {

// Largest accepted frame count of an animated WebP.
inline constexpr std::uint32_t kMaxAnimationFrames = 4096;

struct WebpImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;        // always width * 4
    std::uint32_t bitsPerPixel = 32; // 24 for a WebP without alpha; a tag only, pixels are 4 bytes each
    std::vector<std::uint8_t> pixels;
    std::vector<std::int32_t> frameDurations;  // one entry, 0
    std::int32_t loopCount = 0;
};

// Width and height as stored in the file (for an animated WebP, the canvas).
struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace viewer
