// decodeImage through its WebP paths, on files built in memory and on the
// committed fixtures; and how a file reaches WIC at all.
#include "imaging/decode_image.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/webp_decode.h"
#include "imaging/webp_paths.h"
#include "tests/imaging/image_fixtures.h"
#include "tests/imaging/pixel_checks.h"

namespace viewer {
namespace {

using test::AnimFrame;
using test::Argb;
using test::Bytes;
using test::messageOf;

// Expected when the bytes are not taken for WebP and no picture comes out. The WebP decoder's own
// messages are different texts, so comparing the whole string also shows which route a file took.
constexpr const char* kWicMessage = "画像を表示できません。破損または未対応の画像形式です。";

// `source` is the size stored in the file, filled in through decodeImage's out pointer; `image`
// carries the size after scaling to maxDimension.
struct Decoded {
    WebpImage image;
    ImageSize source;
};

// decodeImage takes a path, so the bytes go through a file in a temporary directory that lives
// until the return. An exception is not caught here and fails the calling test; refusalOf is the
// helper for expected failures.
Decoded decodeBytes(const Bytes& bytes, std::uint32_t maxDimension) {
    test::TempDir dir;
    const auto path = dir.write("image.bin", bytes);
    Decoded out;
    out.image = decodeImage(path.u16string(), maxDimension, &out.source);
    return out;
}

// The message decodeImage raises and the size it stored before failing.
struct Refusal {
    std::string message;
    // A size that no test file has, so a test expecting 16383 x 16383 after a failure passes only
    // if decodeImage stored the size before it threw.
    ImageSize source{0xDEAD, 0xBEEF};
};

// The lambda writes straight into `out.source`, so a size stored before the exception survives it.
// If nothing is thrown the message is "<no error>", which the frame count test uses for its
// accepted case.
Refusal refusalOf(const Bytes& bytes, std::uint32_t maxDimension) {
    test::TempDir dir;
    const auto path = dir.write("image.bin", bytes);
    Refusal out;
    out.message = messageOf([&] { decodeImage(path.u16string(), maxDimension, &out.source); });
    return out;
}

// Rows have no padding, and there is exactly one duration, 0. The same check serves animations,
// because decodeImage delivers their first frame as a still picture.
void expectOneStillFrame(const WebpImage& image) {
    EXPECT_EQ(image.stride, image.width * 4);
    EXPECT_EQ(image.pixels.size(), std::size_t{image.stride} * image.height);
    EXPECT_EQ(image.frameDurations, std::vector<std::int32_t>{0});
    EXPECT_EQ(image.loopCount, 0);
}

TEST(DecodeImage, TellsWebpFromOtherFilesByTheRiffSignature) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string want;
    };
    // The first and last rows bracket the signature length: 11 bytes lack the final P and go to
    // WIC, while 12 bytes complete RIFF....WEBP and are judged as WebP even with nothing behind
    // them.
    const Case cases[] = {
        {"11 bytes starting with RIFF are too short for WebP and go to WIC",
         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B'}, kWicMessage},
        {"an empty file goes to WIC", {}, kWicMessage},
        {"RIFF with another form type goes to WIC",
         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0, 0, 0}, kWicMessage},
        {"RIFF....WEBP followed by garbage is an invalid WebP",
         {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'E', 'B', 'P', 'j', 'u', 'n', 'k', 1, 2, 3, 4, 5, 6, 7, 8},
         "invalid WebP image"},
        {"a bare RIFF....WEBP header is an invalid WebP", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'},
         "invalid WebP image"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalOf(c.bytes, 320).message, c.want) << c.what;
        // A maximum of 0 asks for the full size; the choice of decoder and the message must not
        // depend on it.
        EXPECT_EQ(refusalOf(c.bytes, 0).message, c.want) << c.what << " (full size)";
    }
}

TEST(DecodeImage, PassesFileReadingFailuresOnUnchanged) {
    test::TempDir dir;
    // Writing present.webp yields a path whose directory exists, so the file itself is the one
    // thing missing.
    const auto missing = dir.write("present.webp", {}).parent_path() / "missing.webp";
    EXPECT_EQ(messageOf([&] { decodeImage(missing.u16string(), 320); }),
              "ファイルを開けません。場所とアクセス権を確認してください。");
}

#ifndef _WIN32
TEST(DecodeImage, WithoutWicEveryOtherFormatFailsAsUndecodable) {
    // The native build has no imaging component; a valid PNG is refused with
    // the message WIC gives for a file it cannot read.
    const Bytes png = test::rgbaPng(1, 1, {1, 2, 3, 255});
    EXPECT_EQ(refusalOf(png, 320).message, kWicMessage);
}
#endif

// `bitsPerPixel` follows the alpha flag in the bitstream, while the delivered pixels take 4 bytes
// either way. With alpha 128, red 200 becomes 200 * 128 / 255 = 100.4, so 100; green 100 becomes
// 50 and blue 50 becomes 25, giving BGRA 25, 50, 100, 128.
TEST(DecodeImage, StillWebpIsPremultipliedBgra) {
    struct Case {
        const char* what;
        Argb colour;
        bool alphaUsed;
        std::uint32_t wantBits;
        Pixel want;
    };
    const Case cases[] = {
        {"alpha used", {128, 200, 100, 50}, true, 32, premultiplied(200, 100, 50, 128)},
        {"no alpha", {255, 200, 100, 50}, false, 24, Pixel{50, 100, 200, 255}},
    };
    for (const Case& c : cases) {
        // The sides differ, 5 and 3, so swapping width and height anywhere on the way would show.
        const Decoded have = decodeBytes(test::solidWebp(5, 3, c.colour, c.alphaUsed), 0);
        EXPECT_EQ(have.source.width, 5u) << c.what;
        EXPECT_EQ(have.source.height, 3u) << c.what;
        EXPECT_EQ(have.image.width, 5u) << c.what;
        EXPECT_EQ(have.image.height, 3u) << c.what;
        EXPECT_EQ(have.image.bitsPerPixel, c.wantBits) << c.what;
        expectOneStillFrame(have.image);
        for (std::uint32_t y = 0; y < 3; ++y)
            for (std::uint32_t x = 0; x < 5; ++x) expectPixelNear(have.image, x, y, c.want, 1, c.what);
    }
}

// The longer side is brought down to the maximum and the other follows in proportion: 1000 x 500
// at 320 gives 320 x 160. For 3 x 1000 the width would be 3 * 320 / 1000 = 0.96 and must come out
// as 1, not 0. A picture already within the maximum is not enlarged, and 0 switches scaling off.
TEST(DecodeImage, ScalesStillAndAnimatedWebpToTheMaximum) {
    struct Case {
        std::uint32_t width, height, maxDimension, wantWidth, wantHeight;
    };
    const Case cases[] = {
        {1000, 500, 320, 320, 160}, {3, 1000, 320, 1, 320}, {200, 100, 320, 200, 100}, {1000, 500, 0, 1000, 500},
    };
    const Argb colour{255, 10, 200, 30};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " max " +
                                 std::to_string(c.maxDimension);
        AnimFrame whole;
        whole.width = c.width;
        whole.height = c.height;
        whole.colour = colour;
        // The same colour and size as a still and as a two-frame animation, so both decoders are
        // held to one set of expected sizes.
        const Bytes files[] = {test::solidWebp(c.width, c.height, colour, false),
                               test::animatedWebp(c.width, c.height, {whole, whole}, false)};
        for (const Bytes& file : files) {
            const Decoded have = decodeBytes(file, c.maxDimension);
            EXPECT_EQ(have.source.width, c.width) << what;
            EXPECT_EQ(have.source.height, c.height) << what;
            EXPECT_EQ(have.image.width, c.wantWidth) << what;
            EXPECT_EQ(have.image.height, c.wantHeight) << what;
            expectOneStillFrame(have.image);
            // A one-colour image keeps its colour through any scaling.
            expectPixelNear(have.image, 0, 0, Pixel{30, 200, 10, 255}, 1, what);
            // The opposite corner shows that scaling fills the last row and column too.
            expectPixelNear(have.image, have.image.width - 1, have.image.height - 1, Pixel{30, 200, 10, 255}, 1,
                            what);
        }
    }
}

TEST(DecodeImage, StillWebpBudgetAppliesToTheScaledSize) {
    // The largest still WebP there is: 16383 x 16383 is 1 GiB of pixels.
    const Bytes large = test::solidWebp(16383, 16383, {255, 1, 2, 3}, false);

    // Only the scaled result counts against the budget for a still: 320 x 320 x 4 = 409,600 bytes.
    // The source size must still be reported unscaled.
    const Decoded preview = decodeBytes(large, 320);
    EXPECT_EQ(preview.image.width, 320u);
    EXPECT_EQ(preview.image.height, 320u);
    EXPECT_EQ(preview.source.width, 16383u);
    EXPECT_EQ(preview.source.height, 16383u);
    expectPixelNear(preview.image, 160, 160, Pixel{3, 2, 1, 255}, 1, "preview");

    // At full size the same file is refused, yet its size must already be stored, so a caller can
    // show the dimensions of a picture it cannot decode.
    const Refusal full = refusalOf(large, 0);
    EXPECT_EQ(full.message, "WebP decoded image exceeds budget");
    EXPECT_EQ(full.source.width, 16383u);
    EXPECT_EQ(full.source.height, 16383u);
}

// Unlike a still, an animation is judged by its canvas before scaling, so a small maximum does not
// help. 16384 x 16384 x 4 is 1,073,741,824 bytes. 32769 x 1 needs only 131,076 bytes, so there the
// limit on the side refuses it and not the budget.
TEST(DecodeImage, AnimatedCanvasLimitsApplyToTheStoredSize) {
    struct Case {
        const char* what;
        std::uint32_t canvasWidth, canvasHeight;
        std::string want;
    };
    const Case cases[] = {
        {"a canvas of 1 GiB", 16384, 16384, "animated WebP canvas exceeds budget"},
        {"a canvas one pixel wider than the limit", 32769, 1, "WebP dimensions exceed limit"},
    };
    for (const Case& c : cases) {
        // A single 1 x 1 frame keeps the file tiny and leaves the canvas as the one thing that can
        // be refused.
        const Bytes file = test::animatedWebp(c.canvasWidth, c.canvasHeight, {AnimFrame{}}, false);
        // The preview and the full size must fail alike, with the same message and the stored size
        // reported.
        for (const std::uint32_t maxDimension : {320u, 0u}) {
            const Refusal have = refusalOf(file, maxDimension);
            EXPECT_EQ(have.message, c.want) << c.what << ", max " << maxDimension;
            EXPECT_EQ(have.source.width, c.canvasWidth) << c.what;
            EXPECT_EQ(have.source.height, c.canvasHeight) << c.what;
        }
    }
}

// The limit is inclusive: 4096 frames pass and 4097 do not. The count matters although one frame
// is delivered. Default frames of 1 x 1 on a 2 x 2 canvas keep size and budget out of the result.
TEST(DecodeImage, AnimatedFrameCountIsLimited) {
    struct Case {
        std::uint32_t frames;
        std::string want;
    };
    const Case cases[] = {
        {4096, "<no error>"},
        {4097, "animated WebP dimensions or frame count exceed limit"},
        {5000, "animated WebP dimensions or frame count exceed limit"},
    };
    for (const Case& c : cases) {
        const Bytes file = test::animatedWebp(2, 2, std::vector<AnimFrame>(c.frames), false);
        EXPECT_EQ(refusalOf(file, 320).message, c.want) << c.frames << " frames";
    }
}

TEST(DecodeImage, AnimationGivesItsFirstFrameComposedOnTheCanvas) {
    // Frame 0 covers the lower right quarter of a 4 x 4 canvas, which starts
    // transparent; later frames would paint everything.
    AnimFrame first;
    // Offsets have to be even, because the container stores them halved: 2 is written as 1.
    first.x = 2;
    first.y = 2;
    first.width = 2;
    first.height = 2;
    first.colour = {100, 40, 80, 120};  // translucent, so the canvas must be premultiplied
    AnimFrame later;
    later.width = 4;
    later.height = 4;
    later.colour = {255, 250, 250, 250};
    // The last argument sets the alpha flag in the container and in the generated frame
    // bitstreams; hence the 32 bits expected below.
    const Decoded have = decodeBytes(test::animatedWebp(4, 4, {first, later, later}, true), 0);
    EXPECT_EQ(have.image.width, 4u);
    EXPECT_EQ(have.image.height, 4u);
    EXPECT_EQ(have.image.bitsPerPixel, 32u);
    expectOneStillFrame(have.image);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Inside the frame, red 40 at alpha 100 gives 40 * 100 / 255 = 15.7, so 16; green 80
            // gives 31 and blue 120 gives 47. Outside it, a pixel other than zero would mean that
            // the canvas was not cleared or that a later frame was painted.
            const Pixel want = (x >= 2 && y >= 2) ? premultiplied(40, 80, 120, 100) : Pixel{0, 0, 0, 0};
            expectPixelNear(have.image, x, y, want, 1, "canvas");
        }
}

// The damage sits at a different depth in each file, and the message names the step that stopped:
// the still decoder, the parsing of the animation, or the decoding of one frame.
TEST(DecodeImage, MalformedWebpFailsAtTheStepThatNoticesIt) {
    const Bytes header = test::solidVp8l(4, 4, {255, 1, 2, 3}, false);
    // Signature, two 14-bit sizes, alpha flag and version take 8 + 14 + 14 + 1 + 3 = 40 bits, so
    // five bytes hold the complete header and nothing after it. The size can be read, but the
    // pixels cannot.
    const Bytes headerOnly(header.begin(), header.begin() + 5);  // size fields, no prefix codes
    AnimFrame outside;
    // On the 2 x 2 canvas used below, a frame 2 wide at x = 2 would cover columns 2 and 3, both
    // outside.
    outside.x = 2;
    outside.width = 2;
    outside.height = 2;
    AnimFrame truncated;
    truncated.width = 4;
    truncated.height = 4;
    // A bitstream that is not empty replaces the generated one, so the damage lies inside an
    // otherwise regular frame chunk.
    truncated.bitstream = headerOnly;
    struct Case {
        const char* what;
        Bytes file;
        std::string want;
    };
    const Case cases[] = {
        {"still bitstream cut after its header", test::webpFile({test::riffChunk("VP8L", headerOnly)}),
         "WebP decode failed"},
        {"frame reaching past the canvas", test::animatedWebp(2, 2, {outside}, false),
         "invalid animated WebP image"},
        {"animation without frames", test::animatedWebp(2, 2, {}, false), "invalid animated WebP image"},
        {"frame bitstream cut after its header", test::animatedWebp(4, 4, {truncated}, false),
         "animated WebP frame decode failed"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusalOf(c.file, 320).message, c.want) << c.what;
}

// Calls decodeWebp directly, because there the budget and the frame limit are parameters and small
// files can sit exactly on them. Each limit is tried at its value and just past it.
TEST(DecodeWebp, BudgetsAndFrameLimitAreInclusive) {
    const Bytes still = test::solidWebp(64, 32, {255, 9, 9, 9}, false);
    AnimFrame whole;
    whole.width = 64;
    whole.height = 32;
    const Bytes animation = test::animatedWebp(64, 32, {whole, whole, whole}, false);
    // 8192 bytes at 64 x 32. Halved to 32 x 16 the picture takes 2048, which is `fullBytes / 4`.
    // The still preview therefore passes with 2048 and fails with 2047, while the animation
    // preview fails with 8191 because its whole canvas counts.
    const std::uint64_t fullBytes = 64 * 32 * 4;
    struct Case {
        const char* what;
        // A reference, so `still` and `animation` must outlive the table.
        const Bytes& file;
        std::uint32_t maxDimension;
        std::uint64_t budget;
        std::uint32_t frameLimit;
        std::string want;
    };
    const Case cases[] = {
        {"still, exactly the budget", still, 64, fullBytes, 1, "<no error>"},
        {"still, one byte over", still, 64, fullBytes - 1, 1, "WebP decoded image exceeds budget"},
        {"still preview, the scaled size fits", still, 32, fullBytes / 4, 1, "<no error>"},
        {"still preview, one byte over", still, 32, fullBytes / 4 - 1, 1, "WebP decoded image exceeds budget"},
        {"animation, exactly the budget", animation, 64, fullBytes, 3, "<no error>"},
        {"animation preview, canvas over although the preview fits", animation, 32, fullBytes - 1, 3,
         "animated WebP canvas exceeds budget"},
        {"animation, one frame over the limit", animation, 64, fullBytes, 2,
         "animated WebP dimensions or frame count exceed limit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf([&] { decodeWebp(c.file, c.maxDimension, c.budget, c.frameLimit); }), c.want) << c.what;
}

// Calls the still decoder directly, since decodeWebp accepts animations. A container with one
// frame already counts as an animation.
TEST(DecodeWebp, StillDecoderRefusesAnimations) {
    const Bytes animation = test::animatedWebp(2, 2, {AnimFrame{}}, false);
    EXPECT_EQ(messageOf([&] { decodeStillWebp(animation, 320, kMaxDecodedBytes); }),
              "animated WebP requires animation decoder");
}

TEST(DecodeImage, WebpFixturesFromTheEncoder) {
    // Lossy, no alpha: 24 bits reported, 4 bytes and alpha 255 delivered.
    const Decoded opaque = decodeBytes(test::readFixture("still_opaque.webp"), 0);
    EXPECT_EQ(opaque.image.width, 48u);
    EXPECT_EQ(opaque.image.height, 32u);
    EXPECT_EQ(opaque.image.bitsPerPixel, 24u);
    expectOneStillFrame(opaque.image);
    expectAllOpaque(opaque.image);
    // The halves meet at x = 24, and both samples lie 18 columns from there, clear of the colour
    // bleeding that lossy coding leaves along an edge. The tolerance of 12 covers its remaining
    // error.
    expectPixelNear(opaque.image, 6, 16, Pixel{0, 0, 255, 255}, 12, "red half");
    expectPixelNear(opaque.image, 42, 16, Pixel{255, 0, 0, 255}, 12, "blue half");

    // Lossless with alpha: the transparent fixture's pixels, premultiplied.
    const Decoded lossless = decodeBytes(test::readFixture("still_alpha.webp"), 0);
    EXPECT_EQ(lossless.image.bitsPerPixel, 32u);
    expectOneStillFrame(lossless.image);
    // Lossless coding keeps the colours, so a tolerance of 1 is enough for the rounding of the
    // premultiplication.
    expectTransparentFixture(lossless.image, 1, "lossless");

    // Lossy colour with a lossless alpha plane (VP8X, ALPH, VP8).
    const Decoded lossy = decodeBytes(test::readFixture("still_alpha_lossy.webp"), 0);
    EXPECT_EQ(lossy.image.bitsPerPixel, 32u);
    expectOneStillFrame(lossy.image);
    // Lossy coding shifts the colours, so only the alpha values are compared exactly.
    expectTransparentFixtureAlpha(lossy.image, "lossy");

    // Ten frames of 100 ms: the first frame only, one duration of 0.
    const Decoded anim = decodeBytes(test::readFixture("anim10.webp"), 0);
    EXPECT_EQ(anim.image.width, 16u);
    EXPECT_EQ(anim.image.height, 8u);
    EXPECT_EQ(anim.image.bitsPerPixel, 24u);
    expectOneStillFrame(anim.image);
    // Alpha 255 and full size leave nothing to round, so the bytes must match exactly.
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) expectPixelNear(anim.image, x, y, Pixel{128, 255, 0, 255}, 0, "frame 0");
}

}  // namespace
}  // namespace viewer
