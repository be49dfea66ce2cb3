#include "imaging/scaled_size.h"

#include <algorithm>

namespace viewer {

ImageSize scaledSize(std::uint32_t width, std::uint32_t height, std::uint32_t maxDimension) {
    const std::uint64_t longer = std::max(width, height);
    if (maxDimension == 0 || maxDimension >= longer) return {width, height};
    // (2^32 - 1)^2 plus half the divisor still fits in 64 bits, so no product
    // of 32-bit sizes overflows; adding half the divisor rounds half up.
    const std::uint64_t m = maxDimension;
    const auto scale = [&](std::uint64_t side) {
        const std::uint64_t scaled = (m * side + longer / 2) / longer;
        return static_cast<std::uint32_t>(std::max<std::uint64_t>(scaled, 1));
    };
    return {scale(width), scale(height)};
}

}  // namespace viewer
