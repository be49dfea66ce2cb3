// Still and animated WebP decoding with libwebp, into premultiplied BGRA.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/webp_image.h"

namespace viewer {

// The stored size (for an animation, the canvas) from the bitstream header.
// Raises "invalid WebP image" when libwebp cannot read the header.
ImageSize readWebpSize(std::span<const std::uint8_t> bytes);

// Decodes the image, or the first frame of an animation composed on its canvas,
// with the longer side at most maxDimension (which must not be 0). byteBudget
// bounds the decoded pixels (for an animation, also its full canvas) and
// frameLimit the frame count. Raises std::runtime_error with libwebp's English
// messages.
WebpImage decodeWebp(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, std::uint64_t byteBudget,
                     std::uint32_t frameLimit);

}  // namespace viewer
