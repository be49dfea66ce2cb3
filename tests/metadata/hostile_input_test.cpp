// Files built to hurt a reader: a compression bomb, nesting far past the JSON
// limit, chunk and IFD fields that point outside the data. Each must end in
// the documented result or message, within bounded memory and stack.
#include <gtest/gtest.h>
#include <pthread.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/json.h"
#include "core/units.h"
#include "metadata/generators/generator_parsers.h"
#include "metadata/read_image_metadata.h"
#include "tests/metadata/reader_test_support.h"
#include "testing/child_memory.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using namespace fixtures;
using test::messageOf;

constexpr const char* kInflateMessage = "圧縮された生成情報が壊れているか、4MBの上限を超えています。";

// A zlib stream of `size` zero bytes, deflated piecewise so the test itself
// never holds the inflated form.
Bytes zeroStream(std::size_t size) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::logic_error("deflateInit failed");
    const Bytes zeros(64 * 1024, 0);
    Bytes out;
    Bytes buffer(64 * 1024);
    std::size_t fed = 0;
    int flush = Z_NO_FLUSH;
    do {
        if (z.avail_in == 0 && fed < size) {
            const std::size_t n = std::min(zeros.size(), size - fed);
            z.next_in = const_cast<Bytef*>(zeros.data());
            z.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        flush = fed == size ? Z_FINISH : Z_NO_FLUSH;
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        deflate(&z, flush);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (!(flush == Z_FINISH && z.avail_out != 0));
    deflateEnd(&z);
    return out;
}


TEST(HostileInput, ZtxtBombIsRefusedWithinTheFourMiBInflateBuffer) {
    // 16 KiB of zTXt that would inflate to 16 MiB.
    const std::size_t inflated = 16 * kMiB;
    const Bytes png = pngWithChunks({zTXtStream("parameters", zeroStream(inflated))});
    ASSERT_LT(png.size(), 32u * 1024);
    const auto readIt = [&] { return messageOf([&] { readImageMetadataFromBytes(png); }); };
    EXPECT_EQ(readIt(), kInflateMessage);

#ifdef __linux__
    // The reader inflates into one 4 MiB buffer and stops there: the peak may
    // rise by that buffer and some slack, never by the 16 MiB the stream holds.
    const test::ChildOutcome control = test::runInChild("VmHWM:", [&] {
        std::vector<std::uint8_t> touched(inflated, 1);
        return std::to_string(touched[inflated / 2]);
    });
    ASSERT_GE(control.growthKib, static_cast<long>(inflated / 1024)) << "the measurement misses a 16 MiB allocation";
    const test::ChildOutcome outcome = test::runInChild("VmHWM:", readIt);
    ASSERT_GE(outcome.growthKib, 0) << "the measuring child failed";
    EXPECT_EQ(outcome.message, kInflateMessage);
    RecordProperty("peak_rss_growth_kib", std::to_string(outcome.growthKib));
    EXPECT_LT(outcome.growthKib, static_cast<long>((4 + 4) * 1024))
        << "peak RSS rose by " << outcome.growthKib << " KiB";
#endif
}

#ifdef __linux__
// A PNG of hundreds of thousands of IDAT chunks of one byte, one after
// another or each after an empty ancillary chunk: what the walk keeps
// for the hidden-bits decoder must not grow with their number. The header
// window costs a fixed amount (it grows to 1 MiB over such a file), so the
// measure is what twice the chunks cost beyond the first half: noted one by
// one, that was about 100 bytes a chunk (400,000 chunks: 39 MiB); the bound
// is less than a chunk's own 13 bytes.
TEST(HostileInput, APngOfCountlessTinyImageDataChunksIsReadWithinBoundedMemory) {
    constexpr std::size_t kChunks = 200'000;
    const auto packed = [](std::size_t chunks, bool between) {
        Bytes png = concat({pngSignature(), pngIhdr(1024, 1024, 8, 6), tEXt("Comment", "packed")});
        const Bytes idat = pngChunk("IDAT", {0});
        const Bytes other = pngChunk("ruSt", {});
        png.reserve(png.size() + chunks * (between ? 25 : 13) + 12);
        for (std::size_t i = 0; i < chunks; ++i) {
            append(png, idat);
            if (between) append(png, other);
        }
        append(png, pngIend());
        return png;
    };
    const auto peakKib = [](const Bytes& png) {
        const test::ChildOutcome outcome = test::runInChild("VmHWM:", [&] {
            const ImageMetadata meta = readImageMetadataFromBytes(png);
            return meta.texts.size() == 1 && !meta.info ? std::string("one text") : std::string("unexpected");
        });
        EXPECT_EQ(outcome.message, "one text");
        return outcome.growthKib;
    };
    struct Case {
        const char* what;
        bool between;
    };
    const Case cases[] = {{"IDAT after IDAT", false}, {"each IDAT after an ancillary chunk", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long half = peakKib(packed(kChunks, c.between));
        const long whole = peakKib(packed(2 * kChunks, c.between));
        ASSERT_GE(half, 0) << "the measuring child failed";
        ASSERT_GE(whole, 0) << "the measuring child failed";
        EXPECT_LT(whole - half, static_cast<long>(kChunks * 12 / 1024))
            << "peak RSS rose by " << half << " KiB for " << kChunks << " chunks, " << whole << " KiB for twice as many";
        RecordProperty(c.between ? "between_peak_growth_kib" : "adjacent_peak_growth_kib", std::to_string(whole));
    }
}
#endif

// Runs `work` on a thread with a small stack: a parser that recursed once per
// bracket would overflow it long before a million brackets.
void onSmallStack(const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

std::string repeatText(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.append(unit);
    return out;
}

TEST(HostileInput, AMillionOpeningBracketsGiveNoResultWithoutDeepRecursion) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"1,000,000 [", std::string(1'000'000, '[')},
        {"200,000 {\"a\": (a million units)", repeatText("{\"a\":", 200'000)},
    };
    for (const Case& c : cases) {
        const std::u16string text(c.text.begin(), c.text.end());
        const Bytes comfyPng = pngWithChunks({tEXt("prompt", c.text)});
        const Bytes novelAiPng = pngWithChunks({tEXt("Software", "NovelAI"), tEXt("Comment", c.text)});
        onSmallStack([&] {
            EXPECT_EQ(parseJsonLimited(text), nullptr) << c.what;
            EXPECT_EQ(readComfyWorkflow(text), std::nullopt) << c.what;
            EXPECT_EQ(readNovelAiComment(text, u"description"), std::nullopt) << c.what;
            for (const Bytes* png : {&comfyPng, &novelAiPng}) {
                const ImageMetadata meta = readImageMetadataFromBytes(*png);
                EXPECT_EQ(meta.texts.size(), png == &comfyPng ? 1u : 2u) << c.what;
                EXPECT_FALSE(meta.info.has_value()) << c.what;
            }
        });
    }
}

TEST(HostileInput, PromptChainEndsAtALinkedNodeWithoutInputs) {
    // Found by fuzzing: a node without "inputs" on the prompt chain used to
    // be examined again and again without counting a hop.
    const auto info = readComfyWorkflow(
        uR"({"1":{"class_type":"KSampler","inputs":{"positive":["2",0],"negative":["3",0],"seed":7}},)"
        uR"("2":{"class_type":"CLIPTextEncode","Ainputs":{"text":"never read"}},)"
        uR"("3":{"class_type":"CLIPTextEncode","inputs":{"text":"bad"}}})");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->prompt, u"");
    EXPECT_EQ(info->negativePrompt, u"bad");
    ASSERT_EQ(info->settings.size(), 1u);
    EXPECT_EQ(info->settings[0].key, u"seed");
}

// A big-endian TIFF structure: IFD0 at 8 with the Exif pointer, the Exif IFD
// at 26 with the UserComment, the comment bytes at 44. Each field can lie.
struct TiffLies {
    std::uint32_t ifd0Offset = 8;
    std::uint16_t ifd0Count = 1;
    std::uint32_t exifOffset = 26;
    std::uint16_t exifCount = 1;
    std::uint32_t commentCount = 0;  // 0: the real length
    std::uint32_t commentOffset = 44;
};

Bytes lyingTiff(const TiffLies& lies, const Bytes& comment) {
    Bytes t = bytesOf("MM");
    appendU16(t, 42, Order::Big);
    appendU32(t, lies.ifd0Offset, Order::Big);
    appendU16(t, lies.ifd0Count, Order::Big);
    appendU16(t, 34665, Order::Big);
    appendU16(t, 4, Order::Big);
    appendU32(t, 1, Order::Big);
    appendU32(t, lies.exifOffset, Order::Big);
    appendU32(t, 0, Order::Big);
    appendU16(t, lies.exifCount, Order::Big);
    appendU16(t, kUserCommentTag, Order::Big);
    appendU16(t, 7, Order::Big);
    appendU32(t, lies.commentCount ? lies.commentCount : static_cast<std::uint32_t>(comment.size()), Order::Big);
    appendU32(t, lies.commentOffset, Order::Big);
    appendU32(t, 0, Order::Big);
    append(t, comment);
    return t;
}

TEST(HostileInput, ExifFieldsPointingOutsideTheDataGiveARecordWithoutText) {
    test::ComApartment com;
    const Bytes comment = asciiComment("a cat\nSteps: 20");
    struct Case {
        const char* what;
        TiffLies lies;
        bool readable;
    };
    const Case cases[] = {
        {"honest structure", {}, true},
        {"IFD0 offset 0xFFFFFFFF", {.ifd0Offset = 0xFFFFFFFF}, false},
        {"IFD0 offset just past the end", {.ifd0Offset = 44 + 23}, false},
        {"IFD0 count 65535 with one entry present", {.ifd0Count = 0xFFFF}, true},
        {"Exif IFD offset 0xFFFFFFFF", {.exifOffset = 0xFFFFFFFF}, false},
        {"Exif IFD count 65535, entries run off the end", {.exifCount = 0xFFFF}, true},
        {"UserComment length 0xFFFFFFFF", {.commentCount = 0xFFFFFFFF}, false},
        {"UserComment offset 0xFFFFFFFF", {.commentOffset = 0xFFFFFFFF}, false},
        {"UserComment offset 0xFFFFFFF0 that wraps with its length", {.commentOffset = 0xFFFFFFF0}, false},
    };
    for (const Case& c : cases) {
        const Bytes tiff = lyingTiff(c.lies, comment);
        const ImageMetadata webp = readImageMetadataFromBytes(webpFile({riffChunk("EXIF", concat({exifHeader(), tiff}))}));
        EXPECT_EQ(webp.texts.size(), c.readable ? 1u : 0u) << "WebP, " << c.what;
        EXPECT_EQ(webp.info.has_value(), c.readable) << "WebP, " << c.what;

        const ImageMetadata jpeg = readImageMetadataFromBytes(concat({{0xFF, 0xD8}, jpegApp1Exif(tiff), jpegImageSegments()}));
#ifdef _WIN32
        // The imaging component reads JPEG metadata by its own rules; what is
        // fixed here is that a lie never escapes as an error or a wrong text.
        if (!jpeg.texts.empty()) {
            EXPECT_EQ(jpeg.texts[0].text, u"a cat\nSteps: 20") << "JPEG, " << c.what;
        }
        if (&c == &cases[0]) {
            EXPECT_EQ(jpeg.texts.size(), 1u) << "JPEG, " << c.what;
        }
#else
        EXPECT_EQ(jpeg.texts.size(), c.readable ? 1u : 0u) << "JPEG, " << c.what;
        EXPECT_EQ(jpeg.info.has_value(), c.readable) << "JPEG, " << c.what;
#endif
    }
}

// VP8X with the animation flag and ANIM, as animated WebP files begin.
Bytes animatedHead() {
    Bytes vp8x = {0x02, 0, 0, 0};  // animation flag
    append(vp8x, {0, 0, 0, 0, 0, 0});  // canvas 1 x 1 (stored minus one)
    return concat({riffChunk("VP8X", vp8x), riffChunk("ANIM", Bytes(6, 0))});
}

TEST(HostileInput, AnimatedWebpWithHugeFrameClaimsOrManyFramesIsWalkedSafely) {
    const Bytes exif = riffChunk("EXIF", tiffWithUserComment(Order::Big, asciiComment("a cat\nSteps: 20")));

    // A frame chunk whose size claims nearly 4 GiB: the walk stops, nothing is read.
    Bytes lyingFrame = bytesOf("ANMF");
    appendU32(lyingFrame, 0xFFFFFFF0u, Order::Little);
    append(lyingFrame, Bytes(16, 0));
    const Bytes lying = webpFile({animatedHead(), lyingFrame, exif});
    const ImageMetadata lyingMeta = readImageMetadataFromBytes(lying);
    EXPECT_TRUE(lyingMeta.texts.empty());
    EXPECT_FALSE(lyingMeta.info.has_value());

    // 100,000 frames before the EXIF chunk are skipped one by one.
    Bytes body = animatedHead();
    const Bytes frame = riffChunk("ANMF", Bytes(16, 0));
    for (int i = 0; i < 100'000; ++i) append(body, frame);
    append(body, exif);
    const Bytes many = webpFile({body});
    const ImageMetadata manyMeta = readImageMetadataFromBytes(many);
    ASSERT_EQ(manyMeta.texts.size(), 1u);
    ASSERT_TRUE(manyMeta.info.has_value());
    EXPECT_EQ(manyMeta.info->prompt, u"a cat");
}

}  // namespace
}  // namespace viewer
