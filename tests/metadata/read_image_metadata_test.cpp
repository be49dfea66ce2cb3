/*
 * Checks that image metadata is read according to a file's bytes, be it PNG, WebP or JPEG, and
 * that unreadable or oversized input raises an error with a fixed message. Images are assembled in
 * memory by the fixture writers and go in as bytes, as a path to a temporary file, or as an
 * already opened reader. A successful read gives the raw texts found and, if one could be parsed,
 * the generation info.
 */
#include "metadata/read_image_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/file_reader.h"
#include "core/units.h"
#include "reader_test_support.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using namespace fixtures;
using test::messageOf;
using test::pathText;
using test::TempDir;

constexpr const char* kUnsupported = "対応形式はPNG・WebP・JPEGです。";
constexpr const char* kTooLarge = "ファイルが読み取り上限を超えています。画像は128MBまでです。";
constexpr const char* kReadFailed = "ファイルの読み取りに失敗しました。";

// One text in two encodings, narrow for PNG text chunks, UTF-16 for UserComments and expected
// values. Change both together.
constexpr std::string_view kWebUiText = "a cat\nNegative prompt: a dog\nSteps: 20, Sampler: Euler a, Seed: 1";
constexpr std::u16string_view kWebUiText16 = u"a cat\nNegative prompt: a dog\nSteps: 20, Sampler: Euler a, Seed: 1";

// The comment is big-endian whatever the TIFF around it uses. The tests wrap it in TIFFs of both
// orders and expect the same text, so the TIFF's order must not decide the comment's.
const Bytes kWebUiComment = unicodeComment(kWebUiText16, Order::Big);

TEST(ReadImageMetadata, TellsTheFormatByItsLeadingBytesOnly) {
    test::ComApartment com;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* wantError;  // nullptr: read without error
        std::size_t wantTexts;
    };
    Bytes riffAvi = webpFile({});
    // A RIFF file has its form type at offset 8, after the tag and a 4-byte size. With that
    // replaced, a check for RIFF alone would take this for WebP.
    std::copy_n("AVI ", 4, riffAvi.begin() + 8);
    const Case cases[] = {
        {"empty file", {}, kUnsupported, 0},
        {"one byte", {0x89}, kUnsupported, 0},
        {"0x89 'P' in 7 bytes is too short for PNG", Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}, kUnsupported, 0},
        {"PNG signature alone", pngSignature(), nullptr, 0},
        {"0x89 'P' with a wrong signature is the PNG reader's", Bytes{0x89, 0x50, 0, 0, 0, 0, 0, 0},
         "PNGファイルとして読み取れません。", 0},
        {"RIFF of another form", riffAvi, kUnsupported, 0},
        {"RIFF WEBP in 11 bytes", bytesOf("RIFF\4\0\0\0WEB"), kUnsupported, 0},
        {"WebP without EXIF is an empty record", webpFile({riffChunk("VP8L", Bytes(9, 0))}), nullptr, 0},
        {"WebP with a UserComment", webpFile({riffChunk("EXIF", tiffWithUserComment(Order::Little, kWebUiComment))}),
         nullptr, 1},
        {"JPEG with a UserComment", jpegFile({jpegApp1Exif(tiffWithUserComment(Order::Big, kWebUiComment))}), nullptr, 1},
        {"JPEG without EXIF", jpegFile({jfifApp0()}), nullptr, 0},
        {"GIF", bytesOf("GIF89a\1\0\1\0"), kUnsupported, 0},
        {"a BMP is not a JPEG for sharing 0xFF", Bytes{0xFF, 0xD9, 0, 0}, kUnsupported, 0},
    };
    for (const Case& c : cases) {
        if (c.wantError) {
            EXPECT_EQ(messageOf([&] { readImageMetadataFromBytes(c.bytes); }), c.wantError) << c.what;
        } else {
            const ImageMetadata meta = readImageMetadataFromBytes(c.bytes);
            EXPECT_EQ(meta.texts.size(), c.wantTexts) << c.what;
        }
    }
}

TEST(ReadImageMetadata, ReadsExifUserCommentsAsWebUiText) {
    test::ComApartment com;
    // This WebP chunk starts with the Exif header, while the table above has a bare TIFF, so both
    // layouts must be accepted. The JPEG puts an APP0 segment before the EXIF one.
    for (const Bytes& file : {webpFile({riffChunk("EXIF", concat({exifHeader(), tiffWithUserComment(Order::Big, kWebUiComment)}))}),
                              jpegFile({jfifApp0(), jpegApp1Exif(tiffWithUserComment(Order::Little, kWebUiComment))})}) {
        const ImageMetadata meta = readImageMetadataFromBytes(file);
        ASSERT_EQ(meta.texts.size(), 1u);
        EXPECT_EQ(meta.texts[0].name, u"UserComment");
        EXPECT_EQ(meta.texts[0].text, kWebUiText16);
        ASSERT_TRUE(meta.info);
        EXPECT_EQ(meta.info->generator, u"Stable Diffusion WebUI");
        EXPECT_EQ(meta.info->prompt, u"a cat");
        EXPECT_EQ(meta.info->negativePrompt, u"a dog");
    }
}

// A UserComment is only the fallback for the other entries. The last one decides even when it does
// not parse: a parseable comment followed by "no settings line" gives no info, not the first one's
// "a cat".
TEST(ReadImageMetadata, UserCommentEntriesDecideOnlyWhenSelectionFindsNothingAndTheLastOneWins) {
    struct Case {
        const char* what;
        Bytes png;
        std::optional<std::u16string> wantPrompt;  // nullopt: no info
    };
    // Its prompt differs from that of kWebUiText, so the prompt returned tells which entry was
    // used.
    const std::string other = "another\nSteps: 5";
    const Case cases[] = {
        {"parameters without settings line, UserComment valid",
         pngWithChunks({tEXt("parameters", "just a prompt"), tEXt("UserComment", std::string(kWebUiText))}), u"a cat"},
        {"first UserComment parseable, second not", pngWithChunks({tEXt("UserComment", std::string(kWebUiText)),
                                                                  tEXt("UserComment", "no settings line")}),
         std::nullopt},
        {"two parseable UserComments: the last", pngWithChunks({tEXt("UserComment", std::string(kWebUiText)),
                                                               tEXt("UserComment", other)}),
         u"another"},
        {"valid parameters win over UserComment",
         pngWithChunks({tEXt("UserComment", other), tEXt("parameters", std::string(kWebUiText))}), u"a cat"},
        {"a failed ComfyUI prompt still lets UserComment decide",
         pngWithChunks({tEXt("prompt", "not json"), tEXt("UserComment", other)}), u"another"},
        {"name compared case-sensitively", pngWithChunks({tEXt("usercomment", other)}), std::nullopt},
    };
    for (const Case& c : cases) {
        const ImageMetadata meta = readImageMetadataFromBytes(c.png);
        if (!c.wantPrompt) {
            EXPECT_FALSE(meta.info) << c.what;
        } else {
            ASSERT_TRUE(meta.info) << c.what;
            EXPECT_EQ(meta.info->prompt, *c.wantPrompt) << c.what;
        }
    }
}

TEST(ReadImageMetadata, IgnoresTheFileNameExtension) {
    test::ComApartment com;
    TempDir dir;
    const auto jpegNamedPng = dir.write("photo.png", jpegFile({jpegApp1Exif(tiffWithUserComment(Order::Big, kWebUiComment))}));
    const auto pngNamedJpeg = dir.write("\u753B\u50CF.jpg", pngWithChunks({tEXt("parameters", std::string(kWebUiText))}));
    for (const auto& path : {jpegNamedPng, pngNamedJpeg}) {
        const ImageMetadata meta = readImageMetadata(pathText(path));
        ASSERT_EQ(meta.texts.size(), 1u) << path;
        ASSERT_TRUE(meta.info) << path;
        EXPECT_EQ(meta.info->prompt, u"a cat") << path;
    }
    // Both files give the same prompt, so the entry's name shows where it was read: UserComment
    // from the JPEG's EXIF, parameters from the PNG's text chunk.
    EXPECT_EQ(readImageMetadata(pathText(jpegNamedPng)).texts[0].name, u"UserComment");
    EXPECT_EQ(readImageMetadata(pathText(pngNamedJpeg)).texts[0].name, u"parameters");
}

TEST(ReadImageMetadata, RefusesAFileOver128MiBBeforeLookingAtIt) {
    TempDir dir;
    // A valid PNG start, then a sparse tail: the size alone must decide.
    const auto path = dir.write("big.png", pngWithChunks({}));
    // One byte past the limit: 128 * 1,048,576 + 1 = 134,217,729 bytes.
    std::filesystem::resize_file(path, 128 * kMiB + 1);
    EXPECT_EQ(messageOf([&] { readImageMetadata(pathText(path)); }), kTooLarge);
}

TEST(ReadImageMetadata, FindsTextAfter120MiBOfImageData) {
    // The text chunk sits behind one huge IDAT chunk; the walk skips it by its length.
    Bytes png = concat({pngSignature(), pngIhdr()});
    constexpr auto kIdatBytes = static_cast<std::uint32_t>(120 * kMiB);
    // The chunk is built by hand as length, type, data and CRC. The length is big-endian and
    // counts the data alone, 125,829,120 bytes; the CRC is left zero instead of being computed.
    appendU32(png, kIdatBytes, Order::Big);
    append(png, bytesOf("IDAT"));
    png.resize(png.size() + kIdatBytes + 4);  // data and CRC
    append(png, tEXt("parameters", std::string(kWebUiText)));
    append(png, pngIend());
    const ImageMetadata meta = readImageMetadataFromBytes(png);
    ASSERT_EQ(meta.texts.size(), 1u);
    ASSERT_TRUE(meta.info);
    EXPECT_EQ(meta.info->prompt, u"a cat");
}

// The file shrinks after it was opened and sized, inside the last page and
// the "parameters" text: the read fails with its message rather than reading
// the vanished bytes as zeros.
TEST(ReadImageMetadata, AFileCutShortAfterItsSizeWasTakenIsAFailedRead) {
    TempDir dir;
    Bytes png = concat({pngSignature(), pngIhdr(), pngChunk("IDAT", Bytes(3 * kMiB, 0x11))});
    // The text ends 16 bytes before the end of the file: 4 for its CRC, 12 for IEND. Cutting 600
    // bytes removes those and the last 584 of the 1000 filler characters, so the file now ends
    // inside the text.
    append(png, tEXt("parameters", std::string(kWebUiText) + std::string(1000, 'x')));
    append(png, pngIend());
    const auto path = dir.write("cut.png", png);
    // Must come before the cut: opened afterwards, the file would match its recorded size and no
    // read would run past the end.
    const FileReader file = openFileReader(pathText(path), kMaxImageFileBytes);
    std::filesystem::resize_file(path, png.size() - 600);
    // Passes the open reader on, since reading by path would open the file again and take the new
    // size.
    EXPECT_EQ(messageOf([&] { readImageMetadata(file); }), kReadFailed);
}

}  // namespace
}  // namespace viewer
