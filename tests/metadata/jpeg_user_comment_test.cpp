/*
 * Checks how the UserComment text is found in a JPEG, first by a direct walk over its segments and
 * then through the public entry point. Hand-built byte sequences go through readJpegExifTiff, and
 * the TIFF it finds goes to decodeTiffUserComment. The later tests call readJpegUserComment, whose
 * outcome for undecodable data differs by platform. The tests share one comment and one TIFF
 * block, both constant.
 */
#include <gtest/gtest.h>

#include <optional>

#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/jpeg_parts.h"
#include "metadata/containers/jpeg_segments.h"
#include "reader_test_support.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using namespace fixtures;
using test::messageOf;

// The text is UTF-16BE whatever the TIFF's byte order, so a little-endian TIFF can later carry
// these same bytes.
const Bytes kComment = unicodeComment(u"a cat\nSteps: 20", Order::Big);
const Bytes kTiff = tiffWithUserComment(Order::Big, kComment);

// The JPEG's own Exif segment, as the readers find it without the imaging component.
std::optional<std::u16string> directComment(const Bytes& jpeg) {
    // An empty result has two causes: the walk found no Exif segment, or the TIFF it found holds
    // no readable UserComment.
    const auto tiff = readJpegExifTiff(MemoryByteSource(jpeg));
    if (!tiff) return std::nullopt;
    return decodeTiffUserComment(*tiff);
}

TEST(ReadJpegExifTiff, WalksTheSegmentsToTheExifApp1) {
    // The explicit length of 33 (28 for the identifier, 1 for the NUL, 4 for the element) keeps
    // the text after the embedded NUL.
    const Bytes xmp = jpegSegment(0xE1, bytesOf(std::string_view("http://ns.adobe.com/xap/1.0/\0<x/>", 33)));
    const Bytes app1 = jpegApp1Exif(kTiff);
    // The APP1 length field claims 0x1000, or 4096 bytes, far more than the Exif data appended
    // next.
    Bytes cutSegment = {0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x00};
    append(cutSegment, concat({exifHeader(), kTiff}));
    // Dropping the two EOI bytes lets a case put an APP1 after the scan and still close the file
    // with its own EOI.
    Bytes imageWithoutEoi = jpegImageSegments();
    imageWithoutEoi.erase(imageWithoutEoi.end() - 2, imageWithoutEoi.end());
    struct Case {
        const char* what;
        Bytes jpeg;
        std::optional<std::u16string> want;
    };
    // Cases that splice in app1 from its second byte supply the marker's 0xFF themselves, as the
    // last of the fill bytes.
    const Case cases[] = {
        {"APP1 after JFIF APP0", jpegFile({jfifApp0(), app1}), u"a cat\nSteps: 20"},
        {"XMP APP1 before the Exif one", jpegFile({xmp, app1}), u"a cat\nSteps: 20"},
        {"fill bytes before a marker", concat({{0xFF, 0xD8, 0xFF, 0xFF, 0xFF}, Bytes(app1.begin() + 1, app1.end())}),
         u"a cat\nSteps: 20"},
        {"a run of fill bytes across many read windows",
         concat({{0xFF, 0xD8}, Bytes(10000, 0xFF), Bytes(app1.begin() + 1, app1.end())}), u"a cat\nSteps: 20"},
        {"fill bytes to the end of the file", concat({{0xFF, 0xD8}, Bytes(5000, 0xFF)}), std::nullopt},
        {"standalone markers have no length", concat({{0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xD0}, app1}), u"a cat\nSteps: 20"},
        {"little-endian TIFF holding UTF-16BE text",
         jpegFile({jpegApp1Exif(tiffWithUserComment(Order::Little, kComment))}), u"a cat\nSteps: 20"},
        {"only the first Exif APP1 counts",
         jpegFile({jpegApp1Exif(tiffFile(Order::Big, {}, {{0x9000, 7, 4, bytesOf("0231")}})), app1}), std::nullopt},
        {"no EXIF", jpegFile({jfifApp0()}), std::nullopt},
        {"Exif APP1 after the scan is not walked to", concat({{0xFF, 0xD8}, imageWithoutEoi, app1, {0xFF, 0xD9}}),
         std::nullopt},
        {"segment longer than the file", cutSegment, std::nullopt},
        {"segment length below 2", concat({{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}, app1}), std::nullopt},
        {"no marker where one must be", concat({{0xFF, 0xD8, 0x00}, app1}), std::nullopt},
        {"SOI only", {0xFF, 0xD8}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directComment(c.jpeg), c.want) << c.what;
    }
}

// Through the imaging component on Windows (with the direct walk behind it,
// since Wine's component exposes no JPEG EXIF), the direct walk elsewhere.
TEST(ReadJpegUserComment, ReadsTheExifUserCommentOfADecodableJpeg) {
    // Declared first so that it outlives every read in the test.
    test::ComApartment com;
    EXPECT_EQ(readJpegUserComment(jpegFile({jfifApp0(), jpegApp1Exif(kTiff)})), u"a cat\nSteps: 20");
    EXPECT_EQ(readJpegUserComment(jpegFile({jfifApp0()})), std::nullopt) << "no EXIF is no text, not an error";
    EXPECT_EQ(readJpegUserComment(jpegFile({jpegApp1Exif(tiffWithUserComment(Order::Big, bytesOf("JIS\0\0\0\0\0text")))})),
              std::nullopt)
        << "a comment in an unread character code";
}

TEST(ReadJpegUserComment, DataTheImagingComponentCannotOpen) {
    test::ComApartment com;
    // After SOI comes the letter t where a marker's 0xFF must stand, so the direct walk finds no
    // segment.
    const Bytes garbage = concat({{0xFF, 0xD8}, bytesOf("this is not a JPEG at all")});
#ifdef _WIN32
    EXPECT_EQ(messageOf([&] { readJpegUserComment(garbage); }), "JPEGの情報を読み取れません。");
#else
    // Without the imaging component nothing refuses the data; it has no UserComment.
    EXPECT_EQ(readJpegUserComment(garbage), std::nullopt);
#endif
}

}  // namespace
}  // namespace viewer
