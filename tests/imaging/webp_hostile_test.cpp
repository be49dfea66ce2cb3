// Animated WebP files that claim more than they hold: a canvas far over the
// pixel budget, more frame chunks than the frame limit. Both are refused with
// their message before libwebp's animation decoder is created, which would
// allocate the canvas and index every frame.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "imaging/webp_decode.h"
#include "tests/imaging/image_fixtures.h"
#include "testing/child_memory.h"

namespace viewer {
namespace {

using test::AnimFrame;
using test::Bytes;
using test::messageOf;

constexpr const char* kCanvasBudget = "animated WebP canvas exceeds budget";
constexpr const char* kLimits = "animated WebP dimensions or frame count exceed limit";


// Found by fuzzing: 44 bytes of VP8X and ANIM claiming a canvas of
// 31744 x 18949 (2.4 GB of pixels), then two small frames.
Bytes oversizedCanvas() {
    AnimFrame frame;
    Bytes file = test::animatedWebp(2, 2, {frame, frame}, false);
    // VP8X canvas width and height minus one, 24-bit little-endian at 24 and 27.
    const std::uint32_t width = 31744 - 1, height = 18949 - 1;
    for (int i = 0; i < 3; ++i) {
        file[24 + i] = static_cast<std::uint8_t>(width >> (8 * i));
        file[27 + i] = static_cast<std::uint8_t>(height >> (8 * i));
    }
    return file;
}

// VP8X and ANIM of a 2 x 2 animation, the chunk `before`, then `count` empty
// frame chunks and the bytes `after`: a file libwebp itself would refuse as
// invalid, so only the frame count can give the limits message.
Bytes emptyFrameChunks(std::size_t count, const Bytes& before = {}, const Bytes& after = {}) {
    Bytes file = test::animatedWebp(2, 2, {}, false);
    file.insert(file.end(), before.begin(), before.end());
    const Bytes empty = test::riffChunk("ANMF", {});
    for (std::size_t i = 0; i < count; ++i) file.insert(file.end(), empty.begin(), empty.end());
    file.insert(file.end(), after.begin(), after.end());
    const std::uint32_t riffSize = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return file;
}

TEST(HostileWebp, ClaimsAreRefusedBeforeTheAnimationDecoderIsCreated) {
    struct Case {
        const char* what;
        Bytes file;
        const char* want;
    };
    const Case cases[] = {
        {"canvas of 31744 x 18949", oversizedCanvas(), kCanvasBudget},
        // The frame chunks are counted before libwebp parses them: otherwise
        // these would be "invalid animated WebP image" after indexing them all.
        {"4097 empty frame chunks", emptyFrameChunks(4097), kLimits},
        {"a million empty frame chunks", emptyFrameChunks(1'000'000), kLimits},
        // The count steps over the pad byte of an odd-sized chunk; without it
        // every later chunk header would be read one byte off.
        {"4097 frame chunks behind a padded 3-byte chunk", emptyFrameChunks(4097, test::riffChunk("XTRA", {1, 2, 3})),
         kLimits},
        // A frame chunk counts on its header: the 4097th claims 100 bytes the
        // file does not hold.
        {"4096 frame chunks and the header of a cut one", emptyFrameChunks(4096, {}, {'A', 'N', 'M', 'F', 100, 0, 0, 0}),
         kLimits},
    };
    for (const Case& c : cases) {
        const auto decode = [&] { return messageOf([&] { decodeWebp(c.file, 320, kMaxDecodedBytes, kMaxAnimationFrames); }); };
        EXPECT_EQ(decode(), c.want) << c.what;
#ifdef __linux__
        // Nothing the header claims may be allocated, not even as untouched
        // address space.
        const long growth = test::runInChild("VmPeak:", [&] { decode(); return std::string(); }).growthKib;
        ASSERT_GE(growth, 0) << c.what << ": the measuring child failed";
        EXPECT_LT(growth, 64L * 1024) << c.what << ": peak virtual size rose by " << growth << " KiB";
#endif
    }
}

}  // namespace
}  // namespace viewer
