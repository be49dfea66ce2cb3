/*
 * Scales a tightly packed image of four bytes per pixel into a buffer the caller provides. Sizes
 * are checked first, equal sizes are copied, and otherwise each destination pixel blends two
 * columns in each of two source rows. The same tap calculation serves both axes, so rows and
 * columns are sampled alike.
 */
#include "imaging/resize_bilinear.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace viewer {

namespace {

constexpr std::size_t kBytesPerPixel = 4;

// Where one destination row or column samples the source: the two neighbours
// and the weight of the second.
struct Tap {
    std::size_t first;
    std::size_t second;
    double weight;
};

// Pixel centres are aligned (the +0.5 / -0.5), so both images cover the same
// area; taps outside the source are clamped to its edge.
Tap tapFor(std::uint32_t index, std::uint32_t srcLength, std::uint32_t dstLength) {
    // Shrinking 4 to 2, index 0 lands at 0.5 * 4 / 2 - 0.5 = 0.5, an equal mix of pixels 0 and 1;
    // index 1 lands at 2.5, between pixels 2 and 3.
    const double position = (index + 0.5) * srcLength / dstLength - 0.5;
    const double floorPosition = std::floor(position);
    const double weight = std::clamp(position - floorPosition, 0.0, 1.0);
    const double last = static_cast<double>(srcLength) - 1;
    const auto first = static_cast<std::size_t>(std::clamp(floorPosition, 0.0, last));
    // At the last pixel both taps name the same one, so nothing past the end is read; a length of
    // 1 always gives 0 and 0.
    const std::size_t second = std::min<std::size_t>(first + 1, srcLength - 1);
    return {first, second, weight};
}

std::uint64_t byteCount(std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion, more than 32 bits hold.
    return std::uint64_t{width} * height * kBytesPerPixel;
}

}  // namespace

void resizeBilinear(std::span<const std::uint8_t> src, std::uint32_t srcWidth, std::uint32_t srcHeight,
                    std::span<std::uint8_t> dst, std::uint32_t dstWidth, std::uint32_t dstHeight) {
    // Must come before any tap is computed, because srcLength - 1 would wrap for a length of 0.
    if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0)
        throw std::invalid_argument("resizeBilinear: empty image");
    if (byteCount(srcWidth, srcHeight) > src.size() || byteCount(dstWidth, dstHeight) > dst.size())
        throw std::invalid_argument("resizeBilinear: buffer shorter than its size");

    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        // memcpy needs src and dst not to overlap.
        std::memcpy(dst.data(), src.data(), static_cast<std::size_t>(byteCount(dstWidth, dstHeight)));
        return;
    }

    // The column taps are the same for every row.
    std::vector<Tap> columns(dstWidth);
    for (std::uint32_t j = 0; j < dstWidth; ++j) columns[j] = tapFor(j, srcWidth, dstWidth);

    const std::size_t srcStride = std::size_t{srcWidth} * kBytesPerPixel;
    // Advances one byte per channel across the whole image, so destination rows follow each other
    // without padding.
    std::uint8_t* out = dst.data();
    for (std::uint32_t i = 0; i < dstHeight; ++i) {
        const Tap row = tapFor(i, srcHeight, dstHeight);
        const std::uint8_t* top = src.data() + row.first * srcStride;
        const std::uint8_t* bottom = src.data() + row.second * srcStride;
        const double fy = row.weight;
        for (const Tap& column : columns) {
            const double fx = column.weight;
            const std::size_t x0 = column.first * kBytesPerPixel;
            const std::size_t x1 = column.second * kBytesPerPixel;
            for (std::size_t c = 0; c < kBytesPerPixel; ++c) {
                const double upper = top[x0 + c] * (1 - fx) + top[x1 + c] * fx;
                const double lower = bottom[x0 + c] * (1 - fx) + bottom[x1 + c] * fx;
                // Rounds before the cast, which would otherwise cut the fraction: halfway between
                // 10 and 21 is 15.5 and becomes 16, not 15.
                const double value = std::round(upper * (1 - fy) + lower * fy);
                *out++ = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
            }
        }
    }
}

}  // namespace viewer
