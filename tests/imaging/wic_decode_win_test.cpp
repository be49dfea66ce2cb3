// decodeImage through WIC: PNG, JPEG and GIF, the display limits on the stored
// size, the scaler for previews and premultiplied output.
#include "imaging/wic_decode.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/units.h"
#include "imaging/decode_image.h"
#include "testing/test_support.h"
#include "tests/imaging/image_fixtures.h"
#include "tests/imaging/pixel_checks.h"

namespace viewer {
namespace {

using test::Bytes;
using test::messageOf;

// Both messages are compared as whole strings, so rewording them in the decoder fails these tests.
constexpr const char* kTooLargeMessage = "画像サイズが表示上限を超えています（展開後256MBまで）。";
constexpr const char* kWicMessage = "画像を表示できません。破損または未対応の画像形式です。";

class WicDecode : public testing::Test {
protected:
    test::ComApartment com;
    test::TempDir dir;

    // Each call writes a new file, image.0, then image.1 and so on. The numeric extension says
    // nothing about the format, so it has to be recognised from the content.
    std::u16string file(const Bytes& bytes) { return dir.write("image." + std::to_string(count_++), bytes).u16string(); }

private:
    int count_ = 0;
};

TEST_F(WicDecode, DisplayLimitsApplyToTheStoredSizeWhateverTheMaximum) {
    ASSERT_TRUE(com.ok());
    struct Case {
        const char* what;
        std::uint32_t width, height, maxDimension;
        std::string want;
    };
    // 32768 x 2049 x 4 is 131,072 bytes over 256 MiB. The rows with a side of 32769 need only
    // 131,076 bytes, so the limit on a side refuses them, not the buffer size. A 320 x 320 preview
    // would be small, yet 16384 x 16384 is refused, because the stored size counts.
    const Case cases[] = {
        {"32768 x 2049 is one row over 256 MiB", 32768, 2049, 0, kTooLargeMessage},
        {"32768 x 2049 as a preview", 32768, 2049, 320, kTooLargeMessage},
        {"32769 x 1 is wider than the limit", 32769, 1, 320, kTooLargeMessage},
        {"1 x 32769 is taller than the limit", 1, 32769, 0, kTooLargeMessage},
        {"16384 x 16384 at full size", 16384, 16384, 0, kTooLargeMessage},
        {"16384 x 16384 as a preview", 16384, 16384, 320, kTooLargeMessage},
    };
    for (const Case& c : cases) {
        const std::u16string path = file(test::blankPng(c.width, c.height));
        ImageSize source{};
        EXPECT_EQ(messageOf([&] { decodeImage(path, c.maxDimension, &source); }), c.want) << c.what;
        // The call ends in an exception, so this out parameter is the only way for the caller to
        // learn the size.
        EXPECT_EQ(source.width, c.width) << c.what << ": the stored size is reported before the refusal";
        EXPECT_EQ(source.height, c.height) << c.what;
    }
}

TEST_F(WicDecode, DecodesExactlyTheLargestBuffer) {
    ASSERT_TRUE(com.ok());
    // 32768 x 2048 x 4 is 256 MiB exactly.
    const std::u16string path = file(test::blankPng(32768, 2048));
    ImageSize source{};
    const WebpImage image = decodeImage(path, 0, &source);
    EXPECT_EQ(source.width, 32768u);
    EXPECT_EQ(source.height, 2048u);
    EXPECT_EQ(image.width, 32768u);
    EXPECT_EQ(image.height, 2048u);
    EXPECT_EQ(image.stride, 32768u * 4);
    EXPECT_EQ(image.pixels.size(), 256 * kMiB);
    expectPixelNear(image, 0, 0, Pixel{0, 0, 0, 255}, 0, "first pixel");
    // This pixel takes the last four bytes of the buffer: 2047 * 131072 + 32767 * 4 = 268,435,452.
    expectPixelNear(image, 32767, 2047, Pixel{0, 0, 0, 255}, 0, "last pixel");
}

TEST_F(WicDecode, ScalesToTheMaximumOnlyWhenAsked) {
    ASSERT_TRUE(com.ok());
    struct Case {
        std::uint32_t width, height, maxDimension, wantWidth, wantHeight;
    };
    // In order: scaled to half-size proportions, a side of 0.96 rounded up to 1, a small image not
    // enlarged, and 0 for full size.
    const Case cases[] = {
        {1000, 500, 320, 320, 160}, {3, 1000, 320, 1, 320}, {200, 100, 320, 200, 100}, {1000, 500, 0, 1000, 500},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " max " +
                                 std::to_string(c.maxDimension);
        // One colour, half transparent: any scaler keeps it, premultiplied.
        Bytes rgba;
        for (std::uint32_t i = 0; i < c.width * c.height; ++i) rgba.insert(rgba.end(), {200, 100, 50, 128});
        ImageSize source{};
        const WebpImage image = decodeImage(file(test::rgbaPng(c.width, c.height, rgba)), c.maxDimension, &source);
        EXPECT_EQ(source.width, c.width) << what;
        EXPECT_EQ(source.height, c.height) << what;
        EXPECT_EQ(image.width, c.wantWidth) << what;
        EXPECT_EQ(image.height, c.wantHeight) << what;
        EXPECT_EQ(image.stride, image.width * 4) << what;
        EXPECT_EQ(image.bitsPerPixel, 32u) << what;
        // A still image comes back in the animation type as one frame of duration 0.
        EXPECT_EQ(image.frameDurations, std::vector<std::int32_t>{0}) << what;
        EXPECT_EQ(image.loopCount, 0) << what;
        // Fatal, because the pixel checks below index into this buffer and a short one would be
        // read past its end.
        ASSERT_EQ(image.pixels.size(), std::size_t{image.stride} * image.height) << what;
        // Premultiplying by 128 / 255 gives about 100, 50 and 25; the tolerance of 1 allows for
        // rounding either way.
        expectPixelNear(image, 0, 0, premultiplied(200, 100, 50, 128), 1, what);
        expectPixelNear(image, image.width - 1, image.height - 1, premultiplied(200, 100, 50, 128), 1, what);
    }
}

TEST_F(WicDecode, PngTransparencyIsPremultiplied) {
    ASSERT_TRUE(com.ok());
    const WebpImage image = decodeImage(file(test::readFixture("transparent.png")), 0);
    EXPECT_EQ(image.bitsPerPixel, 32u);
    expectTransparentFixture(image, 1, "transparent.png");
}

TEST_F(WicDecode, JpegIsOpaque) {
    ASSERT_TRUE(com.ok());
    ImageSize source{};
    const WebpImage image = decodeImage(file(test::readFixture("photo.jpg")), 0, &source);
    EXPECT_EQ(source.width, 48u);
    EXPECT_EQ(source.height, 32u);
    EXPECT_EQ(image.width, 48u);
    EXPECT_EQ(image.height, 32u);
    expectAllOpaque(image);
    // Pixel lists blue first, so red is {0, 0, 255, 255}. JPEG is lossy, hence the tolerance of
    // 12, and both samples lie 18 pixels from the middle of the 48-pixel width, where the colours
    // meet.
    expectPixelNear(image, 6, 16, Pixel{0, 0, 255, 255}, 12, "red half");
    expectPixelNear(image, 42, 16, Pixel{255, 0, 0, 255}, 12, "blue half");
}

TEST_F(WicDecode, MultiFrameFileShowsItsFirstFrame) {
    ASSERT_TRUE(com.ok());
    // Two 8 x 8 frames, red then blue.
    const WebpImage image = decodeImage(file(test::readFixture("first_frame.gif")), 0);
    ASSERT_EQ(image.width, 8u);
    ASSERT_EQ(image.height, 8u);
    // A single entry shows that the second frame is not carried along.
    EXPECT_EQ(image.frameDurations, std::vector<std::int32_t>{0});
    expectPixelNear(image, 4, 4, Pixel{0, 0, 255, 255}, 0, "frame 0");
}

TEST_F(WicDecode, UnreadableDataFailsAsUndecodable) {
    ASSERT_TRUE(com.ok());
    const Bytes png = test::rgbaPng(4, 4, Bytes(4 * 4 * 4, 255));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The RIFF row ends one byte before the P of WEBP, so its signature is incomplete and the
    // general message is expected. The last row keeps only the eight signature bytes of a valid
    // PNG.
    const Case cases[] = {
        {"11 bytes of RIFF", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B'}},
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"a PNG signature alone", Bytes(png.begin(), png.begin() + 8)},
    };
    for (const Case& c : cases) {
        // Starting from 7 rather than 0 tells a size left untouched from one that was reset to
        // zero.
        ImageSize source{7, 7};
        EXPECT_EQ(messageOf([&] { decodeImage(file(c.bytes), 320, &source); }), kWicMessage) << c.what;
        EXPECT_EQ(source.width, 7u) << c.what << ": no size was known";
    }
}

TEST_F(WicDecode, WorksInTheSingleThreadedApartmentToo) {
    // The viewer decodes on the user-interface thread, an STA.
    const std::u16string path = file(test::readFixture("transparent.png"));
    std::string outcome;
    // A COM apartment belongs to a thread, so a separate thread gets an STA of its own, whatever
    // the fixture's com set up here.
    std::thread viewer([&] {
        test::ComApartment sta(COINIT_APARTMENTTHREADED);
        if (!sta.ok()) {
            outcome = "no STA";
            return;
        }
        outcome = messageOf([&] {
            const WebpImage image = decodeImage(path, 2);
            // Thrown inside messageOf, so a wrong size becomes text in outcome; an exception
            // leaving the thread function would end the process.
            if (image.width != 2 || image.height != 1) throw std::runtime_error("wrong size");
        });
    });
    // The join comes before outcome is read, so the string needs no lock.
    viewer.join();
    EXPECT_EQ(outcome, "<no error>");
}

}  // namespace
}  // namespace viewer
