// The one rule by which every decoding path shrinks an image for a preview.
#pragma once

#include <cstdint>

#include "imaging/webp_image.h"

namespace viewer {

// The size of a width x height image whose longer side is brought down to
// maxDimension, rounding half up and never below 1 pixel. maxDimension 0, or one
// at least as long as the longer side, keeps the size.
ImageSize scaledSize(std::uint32_t width, std::uint32_t height, std::uint32_t maxDimension);

}  // namespace viewer
