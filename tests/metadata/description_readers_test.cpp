// Midjourney's description where each container keeps it: a PNG
// "Description" text beside "Author", the EXIF ImageDescription of a WebP or
// JPEG; and that it is read only where no other reader found information.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/text.h"
#include "metadata/generation_text.h"
#include "metadata/read_image_metadata.h"
#include "testing/c2pa_fixtures.h"
#include "testing/test_support.h"
#include "testing/xmp_fixtures.h"

namespace viewer {
namespace {

using namespace fixtures;

constexpr std::uint16_t kImageDescription = 0x010E;
const std::string kJob = "0f1e2d3c-4b5a-6978-8a9b-acbdcedfe0f1";

// An EXIF ASCII field (type 2) ends with a zero byte that its count includes, so the zero is
// appended before the size is taken: "dt" gives a count of 3.
IfdField asciiField(std::uint16_t tag, std::string_view bytes) {
    Bytes value = bytesOf(bytes);
    value.push_back(0);
    return {tag, 2, static_cast<std::uint32_t>(value.size()), value};
}

// Little-endian here and big-endian in the JPEG below, so the description is read in both TIFF
// byte orders.
Bytes webpWithDescription(std::string_view text) {
    return webpFile({riffChunk("EXIF", concat({exifHeader(), tiffFile(Order::Little, {asciiField(kImageDescription, text)}, {})}))});
}
Bytes jpegWithDescription(std::string_view text) {
    return jpegFile({jfifApp0(), jpegApp1Exif(tiffFile(Order::Big, {asciiField(kImageDescription, text)}, {}))});
}

// The bytes C3 A9 are read as UTF-8 in the PNG and the WebP. The JPEG's lone E9 is not valid
// UTF-8, so it is read as ISO 8859-1 and gives the same letter, which is why its expected texts
// hold C3 A9 again.
TEST(MidjourneyFiles, DescriptionInEachContainer) {
    const std::string text = "a caf\xC3\xA9 at night --ar 3:2 --raw Job ID: " + kJob;
    struct Case {
        const char* what;
        Bytes file;
        std::string prompt;
        std::vector<std::string> keys;
        std::string sourceText;
    } cases[] = {
        {"PNG Description and Author",
         pngWithChunks({tEXt("Author", "someone"), tEXt("Description", text), tEXt("Author", "second")}),
         "a caf\xC3\xA9 at night", {"ar", "raw", "Job ID", "Author"}, text},
        {"WebP ImageDescription, UTF-8", webpWithDescription(text), "a caf\xC3\xA9 at night", {"ar", "raw", "Job ID"}, text},
        {"JPEG ImageDescription, ISO 8859-1", jpegWithDescription("a caf\xE9 --v 7 Job ID: " + kJob), "a caf\xC3\xA9",
         {"v", "Job ID"}, "a caf\xC3\xA9 --v 7 Job ID: " + kJob},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Held for its lifetime alone; declared before the metadata, it is destroyed after it.
        [[maybe_unused]] const test::ComApartment com;
        const ImageMetadata meta = readImageMetadataFromBytes(c.file);
        ASSERT_TRUE(meta.info);
        EXPECT_EQ(toUtf8(meta.info->generator), "Midjourney");
        EXPECT_EQ(toUtf8(meta.info->prompt), c.prompt);
        std::vector<std::string> keys;
        for (const SettingEntry& s : meta.info->settings) keys.push_back(toUtf8(s.key));
        EXPECT_EQ(keys, c.keys);
        // The PNG has two Author texts, and the first one counts: "second" must not replace
        // "someone".
        if (keys.back() == "Author") {
            EXPECT_EQ(meta.info->settings.back().value, u"someone");
        }
        // The source text is the whole decoded description, with the parameters and job ID that
        // the prompt leaves out.
        EXPECT_EQ(toUtf8(fullGenerationText(meta)), c.sourceText);
    }
}

// Precedence goes by reader, not by place in the file: "parameters" and Draw Things' XMP win
// although the Description chunk stands before them, while the C2PA manifest is used only after
// Midjourney's description. A first Description without a job ID ends the search, so the valid
// second one gives no information.
TEST(MidjourneyFiles, OtherReadersComeFirstAndOtherDescriptionsAreNotMidjourneys) {
    // Complete enough to be read as Midjourney's on its own, so where another generator is
    // expected, it is the order of the readers that decides.
    const std::string text = "a castle --ar 2:1 Job ID: " + kJob;
    struct Case {
        const char* what;
        Bytes file;
        std::optional<std::string> generator;
    } cases[] = {
        {"NovelAI's Description", pngWithChunks({tEXt("Software", "NovelAI"), tEXt("Description", text),
                                                 tEXt("Comment", R"({"prompt": "from the comment", "steps": 28})")}),
         "NovelAI"},
        {"WebUI beside it", pngWithChunks({tEXt("Description", text), tEXt("parameters", "a fox\nSteps: 2")}),
         "Stable Diffusion WebUI"},
        {"Draw Things' XMP before it",
         pngWithChunks({tEXt("Description", text),
                        iTXt(kPngXmpKey, xmpPacket(xmpDescription(R"(xmp:CreatorTool="Draw Things")", dcDescription("dt"))))}),
         "Draw Things"},
        {"it before a C2PA manifest", pngWithChunks({tEXt("Description", text), pngChunk("caBX", generatedStore())}),
         "Midjourney"},
        {"only the first Description counts",
         pngWithChunks({tEXt("Description", "a plain caption"), tEXt("Description", text)}), std::nullopt},
        {"a camera's ImageDescription", jpegWithDescription("OLYMPUS DIGITAL CAMERA"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        [[maybe_unused]] const test::ComApartment com;
        const ImageMetadata meta = readImageMetadataFromBytes(c.file);
        // Checks presence both ways: information where none is expected fails too, and the
        // expected generator is dereferenced below only when it exists.
        ASSERT_EQ(meta.info.has_value(), c.generator.has_value());
        if (meta.info) {
            EXPECT_EQ(toUtf8(meta.info->generator), *c.generator);
        }
    }
}

}  // namespace
}  // namespace viewer
