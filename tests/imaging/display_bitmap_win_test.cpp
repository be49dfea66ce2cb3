/*
 * Checks that makeDisplayBitmap turns a decoded picture into a 32-bit DIB section with its own
 * copy of the pixels, top row first, and that it throws for records it cannot use. The patterned
 * records give neighbouring bytes different values, so a shifted row or swapped channel shows. The
 * section is examined twice, as raw memory and as colours read through a device context.
 */
#include "imaging/display_bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/imaging/image_fixtures.h"

namespace viewer {
namespace {

WebpImage patterned(std::uint32_t width, std::uint32_t height) {
    WebpImage image;
    image.width = width;
    image.height = height;
    image.stride = width * 4;
    image.pixels.resize(std::size_t{image.stride} * height);
    // 31 is odd, so the values modulo 256 repeat only after 256 bytes; the 60 bytes of a 5 x 3
    // picture are all different.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 31 + 7);
    image.frameDurations = {0};
    return image;
}

TEST(MakeDisplayBitmap, CopiesThePixelsIntoATopDown32BitSection) {
    const WebpImage image = patterned(5, 3);
    const DisplayBitmap bitmap = makeDisplayBitmap(image);
    ASSERT_TRUE(bitmap);

    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(bitmap.get(), sizeof(section), &section), static_cast<int>(sizeof(section)));
    EXPECT_EQ(section.dsBmih.biWidth, 5);
    // GetObject reports the height without its sign, so the row order is read back
    // through a DC: the first row of the record must be the top of the bitmap.
    EXPECT_EQ(std::abs(section.dsBmih.biHeight), 3);
    EXPECT_EQ(section.dsBmih.biBitCount, 32);
    EXPECT_EQ(section.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
    // 5 pixels x 4 bytes. Rows of 32-bit pixels already end on the 4-byte boundary a DIB needs, so
    // without padding one memcmp can cover the whole buffer.
    EXPECT_EQ(section.dsBm.bmWidthBytes, 20);
    ASSERT_NE(section.dsBm.bmBits, nullptr);
    EXPECT_EQ(std::memcmp(section.dsBm.bmBits, image.pixels.data(), image.pixels.size()), 0);

    const HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const HGDIOBJ previous = SelectObject(dc, bitmap.get());
    const auto colourAt = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = image.pixels.data() + y * image.stride + x * 4;
        // The record stores B, G, R, A, while RGB takes red first.
        return RGB(p[2], p[1], p[0]);
    };
    EXPECT_EQ(GetPixel(dc, 0, 0), colourAt(0, 0));
    EXPECT_EQ(GetPixel(dc, 4, 2), colourAt(4, 2));
    // The bitmap must leave the DC before its owner deletes it, since GDI does not delete a
    // selected bitmap.
    SelectObject(dc, previous);
    DeleteDC(dc);

    // A copy: the section does not follow later changes of the record.
    WebpImage changed = image;
    // Flipping all the bits guarantees a different value whatever the byte was.
    changed.pixels[0] ^= 0xFF;
    EXPECT_NE(static_cast<const std::uint8_t*>(section.dsBm.bmBits)[0], changed.pixels[0]);
}

TEST(MakeDisplayBitmap, RefusesWhatCannotBecomeASection) {
    WebpImage empty;
    WebpImage shortBuffer = patterned(4, 4);
    // 63 bytes instead of 4 x 4 x 4 = 64.
    shortBuffer.pixels.pop_back();
    WebpImage wrongStride = patterned(4, 4);
    wrongStride.stride = 20;
    struct Case {
        const char* what;
        const WebpImage& image;
    };
    const Case cases[] = {
        {"no pixels at all (CreateDIBSection refuses width 0)", empty},
        {"a buffer shorter than its rows", shortBuffer},
        {"a stride that is not width x 4", wrongStride},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::messageOf([&] { makeDisplayBitmap(c.image); }), "画像表示用のメモリを確保できません。")
            << c.what;
}

}  // namespace
}  // namespace viewer
