// Shrinking decoded pixels by area averaging: every output pixel is the mean
// of the source area it covers, partly covered source pixels weighted by how
// much of them it covers. No source pixel is skipped, so fine detail (hair,
// line art, dithering) darkens or lightens a thumbnail as it should instead
// of aliasing as nearest-neighbour picking does.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/webp_image.h"

namespace viewer {

// Reduces srcWidth x srcHeight pixels of 4 bytes (tightly packed rows, each
// channel averaged on its own, so premultiplied colour stays premultiplied)
// to dstWidth x dstHeight, which must be no larger in either direction.
// Raises std::invalid_argument on a size of 0, an enlargement or a short span.
std::vector<std::uint8_t> reduceByAreaAverage(std::span<const std::uint8_t> src, std::uint32_t srcWidth,
                                              std::uint32_t srcHeight, std::uint32_t dstWidth, std::uint32_t dstHeight);

// The still image reduced by area averaging to fit `longSide` on its long
// side, aspect kept; an image that already fits (or a longSide of 0) is
// returned as it is.
WebpImage fitByAreaAverage(WebpImage image, std::uint32_t longSide);

}  // namespace viewer
