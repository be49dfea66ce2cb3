// What the readers read of a file: the headers their walks step over and the
// bodies of the chunks and segments that hold texts, never image data unless
// the stealth reader runs. A counting source records every read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/byte_source.h"
#include "core/units.h"
#include "core/windowed_byte_source.h"
#include "metadata/containers/exif_ifd0_texts.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/read_image_metadata.h"
#include "reader_test_support.h"
#include "testing/fixture_writers.h"
#include "testing/c2pa_fixtures.h"
#include "testing/stealth_fixtures.h"
#include "testing/xmp_fixtures.h"

namespace viewer {
namespace {

using namespace fixtures;
using test::messageOf;

// A file of `size` bytes that holds `pieces` at their offsets and zeros
// elsewhere, without keeping the zeros: 100 MiB of image data cost nothing.
class SparseSource final : public ByteSource {
public:
    SparseSource(std::uint64_t size, std::map<std::uint64_t, Bytes> pieces) : size_(size), pieces_(std::move(pieces)) {}
    std::uint64_t size() const override { return size_; }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        if (offset > size_ || into.size() > size_ - offset) throw std::runtime_error("read past the end");
        std::fill(into.begin(), into.end(), std::uint8_t{0});
        for (const auto& [at, bytes] : pieces_) {
            const std::uint64_t from = std::max(at, offset), to = std::min(at + bytes.size(), offset + into.size());
            if (from < to) std::copy_n(bytes.begin() + (from - at), to - from, into.begin() + (from - offset));
        }
    }

private:
    std::uint64_t size_;
    std::map<std::uint64_t, Bytes> pieces_;
};

// Where each chunk of a PNG held in memory lies, by the lengths it states.
struct PngLayout {
    std::vector<ByteRange> imageData;  // IDAT data
    std::vector<ByteRange> textData;   // tEXt, zTXt, iTXt data
    std::vector<ByteRange> otherData;  // IHDR and every other chunk's data
    std::uint64_t frames = 0;      // signature, chunk headers and CRCs
};

PngLayout layoutOf(const Bytes& png) {
    PngLayout layout;
    layout.frames = 8;
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::uint32_t length = (std::uint32_t{png[pos]} << 24) | (std::uint32_t{png[pos + 1]} << 16) |
                                     (std::uint32_t{png[pos + 2]} << 8) | png[pos + 3];
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(pos + 4), png.begin() + static_cast<std::ptrdiff_t>(pos + 8));
        const ByteRange data{pos + 8, pos + 8 + length};
        if (type == "IDAT") layout.imageData.push_back(data);
        else if (type == "tEXt" || type == "zTXt" || type == "iTXt") layout.textData.push_back(data);
        else layout.otherData.push_back(data);
        layout.frames += 12;
        pos += 12 + length;
    }
    return layout;
}

std::uint64_t bytesIn(const CountingByteSource& source, const std::vector<ByteRange>& ranges) {
    std::uint64_t total = 0;
    for (const ByteRange& r : ranges) total += source.bytesReadIn(r);
    return total;
}

std::uint64_t lengthOf(const std::vector<ByteRange>& ranges) {
    std::uint64_t total = 0;
    for (const ByteRange& r : ranges) total += r.end - r.begin;
    return total;
}

constexpr std::string_view kInfotext = "a cat\nNegative prompt: a dog\nSteps: 20, Sampler: Euler a, Seed: 1";
// The leading bytes the format is told by.
constexpr std::uint64_t kFormatHeadBytes = 12;

TEST(ContainerReads, PngTextsAreReadAndImageDataIsNot) {
    const Bytes pixels = stealthPicture(256, 256, 4);
    Bytes textAfter = rgbPng(pixels, 256, 256, 4);
    textAfter.resize(textAfter.size() - pngIend().size());
    append(textAfter, concat({iTXt("parameters", kInfotext, true), pngIend()}));
    const struct {
        const char* what;
        Bytes png;
    } cases[] = {
        {"texts before the image data",
         rgbPng(pixels, 256, 256, 4, 6, {tEXt("parameters", kInfotext), zTXt("Software", "tool")})},
        {"texts after the image data", textAfter},
    };
    for (const auto& c : cases) {
        const PngLayout layout = layoutOf(c.png);
        ASSERT_GT(lengthOf(layout.imageData), 100000u) << c.what;
        const MemoryByteSource memory(c.png);
        const CountingByteSource counted(memory);
        const ImageMetadata meta = readImageMetadata(counted);
        ASSERT_TRUE(meta.info) << c.what;
        EXPECT_EQ(meta.info->prompt, u"a cat") << c.what;

        EXPECT_EQ(bytesIn(counted, layout.imageData), 0u) << c.what;
        EXPECT_EQ(bytesIn(counted, layout.otherData), 0u) << c.what << ": not even IHDR's data";
        EXPECT_EQ(bytesIn(counted, layout.textData), lengthOf(layout.textData)) << c.what << ": each text once";
        EXPECT_LE(counted.bytesRead(), layout.frames + lengthOf(layout.textData) + kFormatHeadBytes) << c.what;
    }
}

TEST(ContainerReads, APngTextAfter100MiBOfImageDataIsReadInAFewKilobytes) {
    Bytes head = concat({pngSignature(), pngIhdr(4096, 4096, 8, 6)});
    constexpr std::uint32_t kImageBytes = 100 * kMiB;
    appendU32(head, kImageBytes, Order::Big);
    append(head, bytesOf("IDAT"));
    const std::uint64_t tailAt = head.size() + kImageBytes + 4;  // data and CRC
    const Bytes tail = concat({tEXt("parameters", kInfotext), pngIend()});
    const SparseSource file(tailAt + tail.size(), {{0, head}, {tailAt, tail}});
    const CountingByteSource counted(file);

    const ImageMetadata meta = readImageMetadata(counted);
    ASSERT_TRUE(meta.info);
    EXPECT_EQ(meta.info->prompt, u"a cat");
    EXPECT_EQ(counted.bytesReadIn({head.size(), tailAt - 4}), 0u);
    EXPECT_LT(counted.bytesRead(), 4096u);
}

// Only a PNG whose texts gave no information has its pixels decoded, and the
// decode of a picture without hidden bits stops after the rows that would
// hold the signature.
TEST(ContainerReads, TheStealthReaderReadsImageDataOnlyWhenItRuns) {
    const Bytes hidden = stealthStream("stealth_pnginfo", bytesOf(kInfotext));
    const Bytes withText = stealthPng(64, 256, 4, StealthForm::Alpha, hidden, {tEXt("parameters", kInfotext)});
    const Bytes withoutText = stealthPng(64, 256, 4, StealthForm::Alpha, hidden);
    for (const Bytes* png : {&withText, &withoutText}) {
        const MemoryByteSource memory(*png);
        const CountingByteSource counted(memory);
        const ImageMetadata meta = readImageMetadata(counted);
        ASSERT_TRUE(meta.info);
        EXPECT_EQ(meta.info->prompt, u"a cat");
        const std::uint64_t imageRead = bytesIn(counted, layoutOf(*png).imageData);
        if (png == &withText) EXPECT_EQ(imageRead, 0u) << "found in the texts";
        else EXPECT_GT(imageRead, 0u) << "found in the pixels";
    }

    // 3 MB of pixels that do not compress, and no signature in them.
    const std::uint32_t width = 256, height = 3072;
    Bytes noise(std::size_t{width} * height * 4);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    const Bytes plain = rgbPng(noise, width, height, 4, 1);
    const PngLayout layout = layoutOf(plain);
    const MemoryByteSource memory(plain);
    const CountingByteSource counted(memory);
    EXPECT_FALSE(readImageMetadata(counted).info);
    EXPECT_GT(bytesIn(counted, layout.imageData), 0u);
    EXPECT_LT(bytesIn(counted, layout.imageData), lengthOf(layout.imageData) / 8) << "the decode stops early";
}

TEST(ContainerReads, WebpReadsChunkHeadersAndTheExifChunkOnce) {
    const Bytes image(200001, 0x5A);  // odd-sized: a pad byte follows
    const struct {
        const char* what;
        Bytes exif;
        bool further;  // a JSON UserComment: the further readers look at the EXIF again
    } cases[] = {
        {"WebUI comment", concat({exifHeader(), tiffWithUserComment(Order::Big, unicodeComment(u"a cat\nSteps: 2", Order::Big))}),
         false},
        {"JSON comment",
         tiffWithUserComment(Order::Little, asciiComment(R"({"sui_image_params": {"prompt": "a cat", "steps": 20}})")),
         true},
    };
    for (const auto& c : cases) {
        const Bytes webp = webpFile({riffChunk("VP8 ", image), riffChunk("EXIF", c.exif)});
        const MemoryByteSource memory(webp);
        const CountingByteSource counted(memory);
        const ImageMetadata meta = readImageMetadata(counted);
        ASSERT_TRUE(meta.info) << c.what;
        EXPECT_EQ(meta.info->prompt, u"a cat") << c.what;
        EXPECT_EQ(meta.sourceText.has_value(), c.further) << c.what;
        EXPECT_EQ(counted.bytesReadIn({20, 20 + image.size()}), 0u) << c.what << ": the image";
        const std::uint64_t exifAt = 20 + image.size() + 1 + 8;
        EXPECT_EQ(counted.bytesReadIn({exifAt, exifAt + c.exif.size()}), c.exif.size()) << c.what << ": the EXIF once";
        // The further readers go on with the same walk: each header once.
        EXPECT_EQ(counted.bytesRead(), kFormatHeadBytes + 2 * 8 + c.exif.size()) << c.what;
    }
}

#ifndef _WIN32
// The imaging component reads a JPEG on Windows as it sees fit; the file's own
// walk is what reads it here.
TEST(ContainerReads, JpegReadsSegmentHeadersAndTheExifSegmentUpToTheScan) {
    const Bytes app0 = jfifApp0();
    const Bytes icc = jpegSegment(0xE2, Bytes(30000, 0x11));
    const Bytes app1 = jpegApp1Exif(tiffWithUserComment(Order::Big, unicodeComment(u"a cat\nSteps: 2", Order::Big)));
    Bytes jpeg = concat({{0xFF, 0xD8}, app0, icc, app1});
    const std::uint64_t iccAt = 2 + app0.size();
    const std::uint64_t app1At = iccAt + icc.size();
    const std::uint64_t tablesAt = jpeg.size();
    append(jpeg, jpegImageSegments());
    jpeg.insert(jpeg.end() - 3, 100000, 0x00);  // a long scan before its last byte and EOI

    const MemoryByteSource memory(jpeg);
    const CountingByteSource counted(memory);
    const ImageMetadata meta = readImageMetadata(counted);
    ASSERT_TRUE(meta.info);
    EXPECT_EQ(meta.info->prompt, u"a cat");
    EXPECT_EQ(counted.bytesReadIn({app1At + 4, app1At + app1.size()}), app1.size() - 4) << "the Exif segment, once";
    EXPECT_EQ(counted.bytesReadIn({iccAt, app1At}), 4u) << "the ICC segment's marker and length only";
    EXPECT_EQ(counted.bytesReadIn({tablesAt, jpeg.size()}), 0u) << "the walk ends at the Exif segment";
    EXPECT_EQ(counted.bytesRead(), kFormatHeadBytes + 3 * 4 + (app1.size() - 4));

    // Without Exif the walk goes on to the scan: DQT, SOF0, two DHT and SOS
    // give their markers and lengths, none of their data, none of the scan.
    // With no information found, the XMP and C2PA readers take what that walk
    // noted: no header is read again.
    Bytes withoutExif = concat({{0xFF, 0xD8}, app0, icc, jpegImageSegments()});
    withoutExif.insert(withoutExif.end() - 3, 100000, 0x00);
    const MemoryByteSource plainMemory(withoutExif);
    const CountingByteSource plain(plainMemory);
    EXPECT_FALSE(readImageMetadata(plain).info);
    EXPECT_EQ(plain.bytesReadIn({app1At, withoutExif.size()}), 5 * 4u);
    EXPECT_EQ(plain.bytesRead(), kFormatHeadBytes + 2 * 4 + 5 * 4);
}
#endif

// One walk of each container serves every reader: the text reader's walk of
// a PNG notes what the hidden-bits decoder and the C2PA reader need, and a
// JPEG's or WebP's walk, stopped at the EXIF, goes on from there for the XMP
// packet and the C2PA store. Files whose information only the last readers
// find have every header read once, not once per reader.
TEST(ContainerReads, EachContainerIsWalkedOnceForEveryReader) {
    // A generated picture's C2PA store after an EXIF structure without
    // generation text, with an XMP packet holding no generator's fields.
    const Bytes tiff = tiffFile(Order::Little, {{0x010E, 2, 8, bytesOf(std::string_view("a photo\0", 8))}}, {});
    const std::string xmp = xmpPacket(xmpDescription(R"(xmp:CreatorTool="an editor")", ""));
    const Bytes store = generatedStore();
    const auto padding = [](std::vector<Bytes>& into, const Bytes& one) {
        for (int i = 0; i < 20; ++i) into.push_back(one);
    };

    Bytes png = concat({pngSignature(), pngIhdr(16, 16, 8, 6)});
    std::vector<std::uint64_t> pngHeaders;
    for (int i = 0; i < 40; ++i) {
        pngHeaders.push_back(png.size());
        append(png, pngChunk("ruSt", Bytes(100, 0x42)));
    }
    append(png, concat({pngChunk("caBX", store), pngIdat(), pngIend()}));

    std::vector<Bytes> riff = {riffChunk("VP8L", {0x2F, 0x00, 0x00, 0x00, 0x00})};
    padding(riff, riffChunk("JUNK", Bytes(100, 0x42)));
    riff.push_back(riffChunk("EXIF", concat({exifHeader(), tiff})));
    padding(riff, riffChunk("JUNK", Bytes(99, 0x42)));  // odd-sized: a pad byte after each
    riff.push_back(riffChunk("C2PA", store));
    padding(riff, riffChunk("JUNK", Bytes(100, 0x42)));
    riff.push_back(riffChunk("XMP ", bytesOf(xmp)));
    const Bytes webp = webpFile(riff);
    std::vector<std::uint64_t> webpHeaders;
    for (std::uint64_t at = 12; at + 8 <= webp.size();) {
        webpHeaders.push_back(at);
        const std::uint32_t size = webp[at + 4] | (webp[at + 5] << 8) | (webp[at + 6] << 16) | (std::uint32_t{webp[at + 7]} << 24);
        at += 8 + size + size % 2;
    }

    std::vector<Bytes> segments = {jfifApp0()};
    padding(segments, jpegSegment(0xE2, Bytes(100, 0x11)));
    segments.push_back(jpegApp1Exif(tiff));
    padding(segments, jpegSegment(0xE2, Bytes(100, 0x11)));
    // The store's packets among other segments, before and after the XMP.
    const std::vector<Bytes> packets = app11Segments(store, 200);
    ASSERT_GT(packets.size(), 2u);
    segments.push_back(packets[0]);
    segments.push_back(jpegApp1Xmp(xmp));
    for (std::size_t i = 1; i < packets.size(); ++i) {
        segments.push_back(packets[i]);
        segments.push_back(jpegSegment(0xE2, Bytes(100, 0x11)));
    }
    const Bytes jpeg = jpegWithSegments(segments);
    std::vector<std::uint64_t> jpegHeaders;
    for (std::uint64_t at = 2; jpeg[at + 1] != 0xDA;) {
        jpegHeaders.push_back(at);
        at += 2 + ((std::uint32_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }

    const struct {
        const char* what;
        const Bytes& file;
        const std::vector<std::uint64_t>& headers;
    } cases[] = {
        {"PNG", png, pngHeaders},
        {"WebP", webp, webpHeaders},
#ifndef _WIN32
        // On Windows the imaging component reads a JPEG as it sees fit.
        {"JPEG", jpeg, jpegHeaders},
#endif
    };
    test::ComApartment com;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.headers.size(), 40u);
        const MemoryByteSource memory(c.file);
        const CountingByteSource counted(memory);
        const ImageMetadata meta = readImageMetadata(counted);
        ASSERT_TRUE(meta.info);
        EXPECT_EQ(meta.info->generator, u"gpt-image 2.0") << "the C2PA store, found last";
        for (const std::uint64_t at : c.headers) {
            const auto reads = std::count_if(counted.reads().begin(), counted.reads().end(),
                                             [&](const ByteRange& r) { return r.begin == at; });
            EXPECT_EQ(reads, 1) << "the header at " << at;
        }
    }
}

// Files packed with tiny chunks or segments, as an attacker would write them:
// their headers come through a window, a read per 64 KiB rather than one per
// header, however many walks look at them.
TEST(ContainerReads, PackedHeadersCostAReadPerWindowNotPerHeader) {
    constexpr int kCount = 20000;
    Bytes packedPng = concat({pngSignature(), pngIhdr(1, 1, 8, 6)});
    for (int i = 0; i < kCount; ++i) append(packedPng, pngChunk("ruSt", {}));
    append(packedPng, concat({pngIdat(), pngIend()}));
    std::vector<Bytes> riffChunks;
    for (int i = 0; i < kCount; ++i) riffChunks.push_back(riffChunk("JUNK", {}));
    const Bytes packedWebp = webpFile(riffChunks);
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"PNG of empty chunks", packedPng},
        {"WebP of empty RIFF chunks", packedWebp},
#ifndef _WIN32
        // On Windows the imaging component reads a JPEG as it sees fit.
        {"JPEG of 6-byte APP11 segments", [] {
             Bytes jpeg = {0xFF, 0xD8};
             for (int i = 0; i < kCount; ++i) append(jpeg, jpegSegment(0xEB, {'J', 'P'}));
             return concat({jpeg, jpegImageSegments()});
         }()},
        {"JPEG of fill bytes", [] {
             Bytes jpeg = {0xFF, 0xD8};
             append(jpeg, Bytes(12 * kCount, 0xFF));
             return concat({jpeg, jfifApp0(), jpegImageSegments()});
         }()},
#endif
    };
    test::ComApartment com;
    for (const auto& c : cases) {
        const MemoryByteSource memory(c.file);
        const CountingByteSource counted(memory);
        EXPECT_FALSE(readImageMetadata(counted).info) << c.what;
        // Each walk (texts, hidden bits, XMP, C2PA) starts with a run of reads
        // as asked before the window takes over.
        const std::size_t windows = c.file.size() / WindowedByteSource::kWindowBytes + 1;
        EXPECT_LE(counted.reads().size(), 4 * (windows + WindowedByteSource::kPackedRunReads) + 16) << c.what;
        EXPECT_GT(c.file.size(), std::size_t{100000}) << c.what << ": more than a window or two";
    }
}

// A WebP's EXIF chunk is read at the offsets of its IFDs and of the values
// they point at, never whole, whatever the chunk's size; what it gives is
// what the same structure gives in a small chunk.
TEST(ContainerReads, AWebpExifChunkOfAnySizeIsReadAtItsOffsets) {
    constexpr std::uint32_t kChunkBytes = 100 * kMiB;
    const Bytes comment = unicodeComment(u"a cat\nNegative prompt: a dog\nSteps: 20, Seed: 1", Order::Little);
    const auto structure = [&](std::uint32_t commentAt) {
        // IFD0 with the Exif IFD pointer only, the Exif IFD with the comment.
        Bytes tiff = bytesOf("II");
        appendU16(tiff, 42, Order::Little);
        appendU32(tiff, 8, Order::Little);
        for (const auto& [tag, type, count, value] :
             {std::tuple<std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t>{34665, 4, 1, 26},
              {kUserCommentTag, 7, static_cast<std::uint32_t>(comment.size()), commentAt}}) {
            appendU16(tiff, 1, Order::Little);
            appendU16(tiff, tag, Order::Little);
            appendU16(tiff, type, Order::Little);
            appendU32(tiff, count, Order::Little);
            appendU32(tiff, value, Order::Little);
            appendU32(tiff, 0, Order::Little);
        }
        return tiff;
    };
    // The small chunk: the comment right after the IFDs.
    Bytes small = structure(44);
    append(small, comment);
    const Bytes smallWebp = webpFile({riffChunk("VP8 ", Bytes(100, 1)), riffChunk("EXIF", concat({exifHeader(), small}))});
    const ImageMetadata want = readImageMetadata(MemoryByteSource(smallWebp));
    ASSERT_TRUE(want.info);
    ASSERT_EQ(want.info->prompt, u"a cat");

    // The large one: the comment at the chunk's far end, zeros between.
    const std::uint32_t commentAt = kChunkBytes - 6 - static_cast<std::uint32_t>(comment.size());
    const Bytes head = concat({webpFile({riffChunk("VP8 ", Bytes(100, 1))}), bytesOf("EXIF")});
    Bytes start = head;
    appendU32(start, kChunkBytes, Order::Little);
    const std::uint64_t chunkAt = start.size();
    append(start, concat({exifHeader(), structure(commentAt)}));
    const std::uint64_t fileSize = chunkAt + kChunkBytes;
    const SparseSource file(fileSize, {{0, start}, {chunkAt + 6 + commentAt, comment}});
    const CountingByteSource counted(file);
    const ImageMetadata have = readImageMetadata(counted);
    EXPECT_EQ(have.texts.size(), want.texts.size());
    for (std::size_t i = 0; i < std::min(have.texts.size(), want.texts.size()); ++i) {
        EXPECT_EQ(have.texts[i].name, want.texts[i].name);
        EXPECT_EQ(have.texts[i].text, want.texts[i].text);
    }
    ASSERT_TRUE(have.info);
    EXPECT_EQ(have.info->prompt, want.info->prompt);
    EXPECT_EQ(have.info->negativePrompt, want.info->negativePrompt);
    EXPECT_LT(counted.bytesRead(), 4096 + comment.size()) << "the IFDs, the comment and the headers only";
}

TEST(ContainerReads, ATiffStructureGivesTheSameReadAtOffsetsAsInMemory) {
    const Bytes json = bytesOf(R"(prompt: {"3": {"class_type": "KSampler", "inputs": {"seed": 1}}})");
    const struct {
        const char* what;
        Bytes tiff;
    } cases[] = {
        {"UserComment in the Exif IFD", tiffWithUserComment(Order::Big, unicodeComment(u"a cat", Order::Big))},
        {"IFD0 strings and an IFD0 UserComment",
         tiffFile(Order::Little, {{0x010F, 2, static_cast<std::uint32_t>(json.size()), json}, undefinedField(kUserCommentTag, asciiComment("hi there"))}, {})},
        {"an inline ImageDescription", tiffFile(Order::Little, {{0x010E, 2, 3, bytesOf("ab")}}, {})},
        {"a value past the end", [] {
             Bytes t = tiffWithUserComment(Order::Little, asciiComment("cut off here"));
             t.resize(t.size() - 3);
             return t;
         }()},
        {"entries cut short", [] {
             Bytes t = tiffFile(Order::Big, {{0x010E, 2, 9, bytesOf("Job ID: 1")}}, {});
             t.resize(16);
             return t;
         }()},
        {"no structure at all", bytesOf("MM")},
    };
    for (const auto& c : cases) {
        const MemoryByteSource file(c.tiff);
        const TiffBytes atOffsets(file, 0, c.tiff.size());
        const ExifIfd0Texts inMemory = readExifIfd0Texts(c.tiff);
        const ExifIfd0Texts read = readExifIfd0Texts(atOffsets);
        EXPECT_EQ(read.prompt, inMemory.prompt) << c.what;
        EXPECT_EQ(read.workflow, inMemory.workflow) << c.what;
        EXPECT_EQ(read.userComment, inMemory.userComment) << c.what;
        EXPECT_EQ(read.imageDescription, inMemory.imageDescription) << c.what;
        EXPECT_EQ(readExifUserCommentText(atOffsets), readExifUserCommentText(c.tiff)) << c.what;
        EXPECT_EQ(decodeTiffUserComment(atOffsets), decodeTiffUserComment(c.tiff)) << c.what;
    }
    // The cases above are not all empty: the comparison has something to compare.
    EXPECT_TRUE(readExifIfd0Texts(cases[1].tiff).prompt);
    EXPECT_TRUE(decodeTiffUserComment(cases[0].tiff));
}

// Lengths read from the file decide what is read next; one that promises more
// than the file holds must end the walk without a read past the end or an
// allocation of what it promises.
TEST(ContainerReads, ChunkLengthsThatLieAreCaughtBeforeTheirDataIsRead) {
    Bytes lyingPng = concat({pngSignature(), pngIhdr()});
    appendU32(lyingPng, 0xFFFFFFF0u, Order::Big);
    append(lyingPng, bytesOf("tEXt"));
    append(lyingPng, bytesOf("parameters"));
    Bytes hugeText = concat({pngSignature(), pngIhdr()});
    appendU32(hugeText, 4 * kMiB + 1, Order::Big);
    append(hugeText, bytesOf("tEXt"));
    hugeText.resize(hugeText.size() + 4 * kMiB + 1 + 4);
    append(hugeText, pngIend());
    Bytes lyingWebp = webpFile({riffChunk("VP8 ", Bytes(100, 1)), riffChunk("EXIF", tiffWithUserComment(Order::Big, asciiComment("a")))});
    lyingWebp[19] = 0x7F;  // the VP8 chunk's size, little-endian: 2 GiB and 100 bytes
    Bytes lyingJpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0};
    append(lyingJpeg, concat({exifHeader(), Bytes(100, 0)}));

    const struct {
        const char* what;
        Bytes file;
        const char* error;  // nullptr: no error, no texts
    } cases[] = {
        {"PNG text chunk longer than the file", lyingPng, "PNGファイルの情報が途中で切れています。"},
        {"PNG text chunk over the 4 MiB limit", hugeText, "生成情報が読み取り上限を超えています。"},
        {"RIFF chunk longer than the file", lyingWebp, nullptr},
#ifdef _WIN32
        // The imaging component reads the file first, and it refuses one whose
        // segments do not fit.
        {"JPEG segment longer than the file", lyingJpeg, "JPEGの情報を読み取れません。"},
#else
        {"JPEG segment longer than the file", lyingJpeg, nullptr},
#endif
    };
    test::ComApartment com;
    for (const auto& c : cases) {
        const MemoryByteSource memory(c.file);
        const CountingByteSource counted(memory);
        if (c.error) {
            EXPECT_EQ(messageOf([&] { readImageMetadata(counted); }), c.error) << c.what;
        } else {
            EXPECT_TRUE(readImageMetadata(counted).texts.empty()) << c.what;
        }
#ifdef _WIN32
        if (c.file == lyingJpeg) continue;  // what the imaging component reads is its own affair
#endif
        EXPECT_LE(counted.bytesRead(), 64u) << c.what;
    }
}

}  // namespace
}  // namespace viewer
