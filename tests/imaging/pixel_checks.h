// Expectations on the premultiplied BGRA pixels of a decoded image.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "imaging/webp_image.h"

namespace viewer {

// Ints rather than bytes, so a difference of two channels can go negative without wrapping. Braces
// fill it in B, G, R, A order, whereas premultiplied takes red first.
struct Pixel {
    int b, g, r, a;
};

inline Pixel premultiplied(int r, int g, int b, int a) {
    // Rounds to the nearest value: 200 at alpha 128 is 100.4 and gives 100, 200 at alpha 1 is 0.78
    // and gives 1. Alpha 0 turns every colour into 0.
    const auto times = [a](int c) { return static_cast<int>(std::lround(c * a / 255.0)); };
    return {times(b), times(g), times(r), a};
}

// Does not check x and y; callers compare them with the image size first.
inline Pixel pixelAt(const WebpImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.pixels.data() + std::size_t{y} * image.stride + std::size_t{x} * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Colour channels within `tolerance`, alpha exact.
inline void expectPixelNear(const WebpImage& image, std::uint32_t x, std::uint32_t y, Pixel want, int tolerance,
                            const std::string& what) {
    // A failed ASSERT leaves only this function, before the pixel is read; the calling test goes
    // on.
    ASSERT_LT(x, image.width) << what;
    ASSERT_LT(y, image.height) << what;
    const Pixel have = pixelAt(image, x, y);
    const auto within = [tolerance](int h, int w) { return std::abs(h - w) <= tolerance; };
    EXPECT_TRUE(within(have.b, want.b) && within(have.g, want.g) && within(have.r, want.r) && have.a == want.a)
        << what << " at " << x << "," << y << ": have BGRA " << have.b << " " << have.g << " " << have.r << " "
        << have.a << ", want " << want.b << " " << want.g << " " << want.r << " " << want.a << " (+-" << tolerance
        << ")";
}

inline void expectAllOpaque(const WebpImage& image) {
    std::size_t translucent = 0;
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4. Counting
    // first gives one failure for the picture instead of one per pixel.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) translucent += image.pixels[i] != 255;
    EXPECT_EQ(translucent, 0u) << "every pixel of an image without alpha has A = 255";
}

// The 4 x 2 RGBA pixels of tools/make_imaging_fixtures.sh, premultiplied.
inline void expectTransparentFixture(const WebpImage& image, int tolerance, const std::string& what) {
    // The size is settled first, because the loops below use fixed bounds of 4 and 2.
    ASSERT_EQ(image.width, 4u) << what;
    ASSERT_EQ(image.height, 2u) << what;
    const Pixel want[2][4] = {
        {premultiplied(255, 0, 0, 255), premultiplied(255, 0, 0, 128), premultiplied(0, 0, 255, 0),
         premultiplied(255, 255, 255, 64)},
        {premultiplied(0, 255, 0, 255), premultiplied(10, 20, 30, 200), premultiplied(200, 100, 50, 1),
         premultiplied(0, 0, 0, 0)},
    };
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) expectPixelNear(image, x, y, want[y][x], tolerance, what);
}

// Lossy colour cannot be compared, but its alpha is exact and premultiplied
// colour never exceeds it.
inline void expectTransparentFixtureAlpha(const WebpImage& image, const std::string& what) {
    ASSERT_EQ(image.width, 4u) << what;
    ASSERT_EQ(image.height, 2u) << what;
    const int want[2][4] = {{255, 128, 0, 64}, {255, 200, 1, 0}};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            const Pixel have = pixelAt(image, x, y);
            EXPECT_EQ(have.a, want[y][x]) << what << " alpha at " << x << "," << y;
            // Premultiplied colour is c * a / 255 with c at most 255, so it cannot exceed a. Where
            // alpha is 0 this forces all three colours to 0.
            EXPECT_TRUE(have.b <= have.a && have.g <= have.a && have.r <= have.a)
                << what << " colour above alpha at " << x << "," << y;
        }
}

}  // namespace viewer
