// Bilinear resampling of 4-byte pixels, used to scale a composed animation canvas.
#pragma once

#include <cstdint>
#include <span>

namespace viewer {

// Resamples srcWidth x srcHeight pixels of 4 bytes each (tightly packed rows)
// into dstWidth x dstHeight pixels. Each byte channel is filtered on its own, as
// stored; premultiplied colour stays premultiplied. Equal sizes copy unchanged.
// Raises std::invalid_argument when a size is 0 or a span is shorter than its size.
void resizeBilinear(std::span<const std::uint8_t> src, std::uint32_t srcWidth, std::uint32_t srcHeight,
                    std::span<std::uint8_t> dst, std::uint32_t dstWidth, std::uint32_t dstHeight);

}  // namespace viewer
