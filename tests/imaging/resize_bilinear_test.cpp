#include "imaging/resize_bilinear.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace viewer {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes resized(const Bytes& src, std::uint32_t srcWidth, std::uint32_t srcHeight, std::uint32_t dstWidth,
              std::uint32_t dstHeight) {
    Bytes dst(std::size_t{dstWidth} * dstHeight * 4, 0xEE);
    resizeBilinear(src, srcWidth, srcHeight, dst, dstWidth, dstHeight);
    return dst;
}

TEST(ResizeBilinear, EqualSizesCopyEveryByte) {
    Bytes src(3 * 2 * 4);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 37 + 5);
    EXPECT_EQ(resized(src, 3, 2, 3, 2), src);
}

TEST(ResizeBilinear, HalvingAveragesEachChannelOnItsOwn) {
    // 2 x 1 -> 1 x 1 samples at x = 0.5: the mean of both pixels per channel,
    // halves rounded away from zero (15.5 -> 16, 0.5 -> 1).
    const Bytes src = {10, 0, 255, 0, /**/ 21, 1, 255, 255};
    EXPECT_EQ(resized(src, 2, 1, 1, 1), (Bytes{16, 1, 255, 128}));
}

TEST(ResizeBilinear, DownscaleUsesTheCentreAlignedTaps) {
    // 4 x 4 -> 2 x 2: source positions 0.5 and 2.5 in both axes, so each output
    // pixel is the mean of one 2 x 2 block.
    Bytes src(4 * 4 * 4);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            for (std::uint32_t c = 0; c < 4; ++c) src[(y * 4 + x) * 4 + c] = static_cast<std::uint8_t>(y * 40 + x * 10 + c);
    const Bytes have = resized(src, 4, 4, 2, 2);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x)
            for (std::uint32_t c = 0; c < 4; ++c) {
                // mean of rows 2y, 2y+1 and columns 2x, 2x+1: 40 * (2y + 0.5) + 10 * (2x + 0.5) + c
                const int want = static_cast<int>(40 * (2 * y + 0.5) + 10 * (2 * x + 0.5) + c + 0.5);
                EXPECT_EQ(have[(y * 2 + x) * 4 + c], want) << "pixel " << x << "," << y << " channel " << c;
            }
}

TEST(ResizeBilinear, UnevenRatioWeightsTheNearerPixel) {
    // 3 x 1 -> 2 x 1: column 0 samples at 0.25 (0.75 of pixel 0, 0.25 of pixel 1),
    // column 1 at 1.75 (0.25 of pixel 1, 0.75 of pixel 2).
    const Bytes src = {0, 0, 0, 0, /**/ 100, 100, 100, 100, /**/ 200, 200, 200, 200};
    EXPECT_EQ(resized(src, 3, 1, 2, 1), (Bytes{25, 25, 25, 25, /**/ 175, 175, 175, 175}));
}

TEST(ResizeBilinear, RowsAndColumnsShrinkIndependently) {
    // 1 x 3 -> 1 x 1 takes the middle row exactly; 3 x 1 -> 1 x 1 the middle column.
    const Bytes column = {1, 2, 3, 4, /**/ 50, 60, 70, 80, /**/ 9, 9, 9, 9};
    EXPECT_EQ(resized(column, 1, 3, 1, 1), (Bytes{50, 60, 70, 80}));
    EXPECT_EQ(resized(column, 3, 1, 1, 1), (Bytes{50, 60, 70, 80}));
}

TEST(ResizeBilinear, RefusesBuffersShorterThanTheirSizes) {
    Bytes src(2 * 2 * 4);
    Bytes dst(4);
    EXPECT_THROW(resizeBilinear({src.data(), src.size() - 1}, 2, 2, dst, 1, 1), std::invalid_argument);
    EXPECT_THROW(resizeBilinear(src, 2, 2, {dst.data(), 3}, 1, 1), std::invalid_argument);
    EXPECT_THROW(resizeBilinear(src, 0, 2, dst, 1, 1), std::invalid_argument);
    EXPECT_NO_THROW(resizeBilinear(src, 2, 2, dst, 1, 1));
}

}  // namespace
}  // namespace viewer
