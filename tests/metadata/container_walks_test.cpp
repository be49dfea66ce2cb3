// The container walks against plain byte-by-byte walks of the same files:
// files packed with runs of identical chunks and segments (which the walks
// step over as runs, across the window's edges), broken by other kinds,
// fill bytes, markers without a length, and every way a file can end.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/byte_source.h"
#include "core/windowed_byte_source.h"
#include "metadata/containers/jpeg_segments.h"
#include "metadata/containers/png_chunks.h"
#include "metadata/containers/riff_chunks.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using namespace fixtures;

// What a walk gave: each chunk or segment it stopped at, and how it ended.
struct Walked {
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::string>> stops;  // data offset, length, kind
    bool damaged = false;
    bool operator==(const Walked&) const = default;
};

std::uint32_t be32(const Bytes& b, std::uint64_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint32_t le32(const Bytes& b, std::uint64_t at) {
    return b[at] | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// A run of `count` frames made by `frame`, broken now and then by another.
template <class Frame>
void appendRuns(Bytes& out, std::mt19937& random, std::size_t bytes, Frame frame) {
    while (out.size() < bytes) {
        const Bytes one = frame(random);
        const int count = random() % 3 == 0 ? 1 : std::uniform_int_distribution<int>(1, 60)(random);
        for (int i = 0; i < count; ++i) append(out, one);
    }
}

// --- PNG: every critical chunk and tEXt are visited; ruSt and abCd are not.

Walked referencePng(const Bytes& png) {
    Walked w;
    std::uint64_t pos = 8;
    const std::uint64_t size = png.size();
    for (;;) {
        if (size - pos < 12) return w.damaged = true, w;
        const std::uint32_t length = be32(png, pos);
        if (length > size - pos - 12) return w.damaged = true, w;
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(pos + 4), png.begin() + static_cast<std::ptrdiff_t>(pos + 8));
        const std::uint64_t dataOffset = pos + 8;
        pos = dataOffset + length + 4;
        if (type == "tEXt" || std::isupper(static_cast<unsigned char>(type[0]))) w.stops.emplace_back(dataOffset, length, type);
        if (type == "IEND" || pos == size) return w;
    }
}

Walked walkedPng(const ByteSource& png) {
    Walked w;
    try {
        walkPngChunks(
            png,
            [&](const PngChunk& chunk) {
                w.stops.emplace_back(chunk.dataOffset, chunk.length, std::string(chunk.type.begin(), chunk.type.end()));
                return true;
            },
            PngDamage::Raise, PngChunkFilter::criticalAnd({"tEXt"}));
    } catch (const std::runtime_error&) {
        w.damaged = true;
    }
    return w;
}

Bytes packedPng(std::mt19937& random) {
    Bytes png = pngSignature();
    // Half the files have long stretches of chunks nobody wants, unlike one
    // another, some holding what looks like chunks, as the walk's guessed
    // starting places need.
    const bool plain = random() % 2 == 0;
    appendRuns(png, random, 150000 + random() % 100000, [plain](std::mt19937& r) {
        if (plain && r() % 400 != 0) {
            if (r() % 4 == 0) return pngChunk("abCd", concat({Bytes{0, 0, 0, 1}, bytesOf("ruSt"), Bytes{0x11, 0, 0, 0, 9}}));
            return pngChunk(r() % 2 ? "ruSt" : "zzZz", Bytes(r() % 6, 0x11));
        }
        static const char* const kTypes[] = {"ruSt", "ruSt", "ruSt", "abCd", "tEXt", "IDAT"};
        const std::size_t length = std::array<std::size_t, 5>{0, 0, 1, 4, 13}[r() % 5];
        return pngChunk(kTypes[r() % 6], Bytes(length, static_cast<std::uint8_t>(r())));
    });
    append(png, pngChunk("tEXt", Bytes(3, 0x45)));  // a chunk visited last
    switch (random() % 4) {
    case 0: append(png, pngIend()); break;
    case 1: break;                                  // ends after a chunk, no IEND
    case 2: png.resize(png.size() - 1 - random() % 11); break;  // the last chunk cut short
    case 3: append(png, Bytes(random() % 12, 0)); break;        // too little for another chunk
    }
    return png;
}

// --- JPEG: APP1 of at least 6 bytes and APP11 of at least 16 are stopped at.

std::uint32_t jpegWant(std::uint8_t marker) { return marker == 0xE1 ? 6 : marker == 0xEB ? 16 : 0x10000; }

Walked referenceJpeg(const Bytes& jpeg) {
    Walked w;
    std::uint64_t pos = 2;
    const std::uint64_t size = jpeg.size();
    for (;;) {
        if (pos >= size || jpeg[pos] != 0xFF) return w;
        ++pos;
        while (pos < size && jpeg[pos] == 0xFF) ++pos;
        if (pos >= size) return w;
        const std::uint8_t marker = jpeg[pos++];
        if (marker == 0xDA || marker == 0xD9) return w;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (pos + 2 > size) return w;
        const std::uint32_t length = (std::uint32_t{jpeg[pos]} << 8) | jpeg[pos + 1];
        if (length < 2 || length - 2 > size - (pos + 2)) return w;
        if (length - 2 >= jpegWant(marker)) w.stops.emplace_back(pos + 2, length - 2, std::to_string(marker));
        pos += length;
    }
}

Walked walkedJpeg(const ByteSource& jpeg) {
    JpegSegmentWants wants = JpegSegmentWants::none();
    wants.minLength[0xE1] = jpegWant(0xE1);
    wants.minLength[0xEB] = jpegWant(0xEB);
    std::optional<WindowedByteSource> local;
    JpegSegmentWalk walk(windowOver(jpeg, local), wants);
    Walked w;
    while (const auto segment = walk.next()) w.stops.emplace_back(segment->dataOffset, segment->length, std::to_string(segment->marker));
    return w;
}

Bytes packedJpeg(std::mt19937& random) {
    Bytes jpeg = {0xFF, 0xD8};
    // Half the files have long stretches of segments nobody wants, as the
    // walk's guessed starting places need.
    const bool plain = random() % 2 == 0;
    appendRuns(jpeg, random, 150000 + random() % 100000, [plain](std::mt19937& r) {
        if (plain && r() % 400 != 0) {
            if (r() % 4 == 0) return jpegSegment(0xEC, {0xFF, 0xE3, 0x00, 0x02, 0x11, 0xFF, 0xE4, 0x00, 0x09});
            return jpegSegment(static_cast<std::uint8_t>(0xE2 + r() % 3), Bytes(r() % 5, 0));
        }
        switch (r() % 10) {
        case 0: return Bytes{0xFF, 0xD3};                           // a restart marker, no length
        case 5: return jpegSegment(0xEC, {0xFF, 0xE3, 0x00, 0x02, 0x11, 0xFF, 0xE4, 0x00, 0x09});  // data that looks like segments
        case 6: return jpegSegment(static_cast<std::uint8_t>(0xE2 + r() % 3), Bytes(r() % 5, 0));  // no two alike
        case 1: return concat({Bytes(1 + r() % 40, 0xFF), jpegSegment(0xE2, {1, 2})});  // fill bytes first
        case 2: return jpegSegment(0xE1, Bytes(r() % 12, 0xE1));     // short of "Exif\0\0" or not
        case 3: return jpegSegment(0xEB, Bytes(10 + r() % 10, 0x4A)); // short of a packet or not
        default: return jpegSegment(0xEB, {'J', 'P'});               // too short for a packet
        }
    });
    // A segment wanted last: a walk that loses its place before it misses it.
    append(jpeg, jpegSegment(0xE1, Bytes(8, 0x45)));
    switch (random() % 5) {
    case 0: append(jpeg, jpegImageSegments()); break;
    case 1: break;                                         // ends after a segment
    case 2: jpeg.resize(jpeg.size() - 1 - random() % 3); break;  // the last segment cut short
    case 3: jpeg.push_back(0x42); break;                    // not a marker
    case 4: append(jpeg, {0xFF, 0xFF, 0xFF}); break;        // fill bytes to the end
    }
    return jpeg;
}

// --- WebP: EXIF and "XMP " chunks are stopped at; JUNK and abcd are not.

Walked referenceRiff(const Bytes& riff) {
    Walked w;
    std::uint64_t pos = 12;
    const std::uint64_t size = riff.size();
    while (pos <= size && size - pos >= 8) {
        const std::string id(riff.begin() + static_cast<std::ptrdiff_t>(pos), riff.begin() + static_cast<std::ptrdiff_t>(pos + 4));
        const std::uint32_t chunkSize = le32(riff, pos + 4);
        const std::uint64_t dataOffset = pos + 8;
        if (chunkSize > size - dataOffset) return w.damaged = true, w;
        if (id == "EXIF" || id == "XMP ") w.stops.emplace_back(dataOffset, chunkSize, id);
        pos = dataOffset + chunkSize;
        if (chunkSize % 2 != 0) {
            if (pos == size) return w.damaged = true, w;
            ++pos;
        }
    }
    return w;
}

Walked walkedRiff(const ByteSource& riff) {
    std::optional<WindowedByteSource> local;
    RiffChunkWalk walk(windowOver(riff, local), {"EXIF", "XMP "});
    Walked w;
    while (const auto chunk = walk.next()) w.stops.emplace_back(chunk->dataOffset, chunk->size, std::string(chunk->id.begin(), chunk->id.end()));
    w.damaged = walk.damaged();
    return w;
}

Bytes packedRiff(std::mt19937& random) {
    std::vector<Bytes> chunks;
    Bytes body;
    appendRuns(body, random, 150000 + random() % 100000, [](std::mt19937& r) {
        static const char* const kIds[] = {"JUNK", "JUNK", "JUNK", "abcd", "EXIF", "XMP "};
        const std::size_t size = std::array<std::size_t, 5>{0, 0, 1, 3, 8}[r() % 5];
        return riffChunk(kIds[r() % 6], Bytes(size, static_cast<std::uint8_t>(r())));
    });
    append(body, riffChunk("EXIF", Bytes(4, 0x45)));  // a chunk stopped at last
    Bytes riff = webpFile({body});
    switch (random() % 4) {
    case 0: break;
    case 1: append(riff, riffChunk("JUNK", Bytes(3, 1))); riff.pop_back(); break;  // its pad byte missing
    case 2: append(riff, concat({bytesOf("JUNK"), Bytes{0xFF, 0, 0, 0}})); break;   // more than the file holds
    case 3: append(riff, Bytes(random() % 8, 0)); break;                             // less than a header
    }
    return riff;
}

TEST(ContainerWalks, PackedFilesGiveWhatAByteByByteWalkGives) {
    std::mt19937 random(31);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const Bytes png = packedPng(random), jpeg = packedJpeg(random), riff = packedRiff(random);
        // Through a window as readImageMetadata reads, and through one made by the walk.
        const MemoryByteSource pngSource(png), jpegSource(jpeg), riffSource(riff);
        const WindowedByteSource pngWindow(pngSource), jpegWindow(jpegSource), riffWindow(riffSource);

        const Walked pngWant = referencePng(png);
        EXPECT_EQ(walkedPng(pngWindow), pngWant) << "PNG";
        EXPECT_EQ(walkedPng(pngSource), pngWant) << "PNG";
        const Walked jpegWant = referenceJpeg(jpeg);
        EXPECT_EQ(walkedJpeg(jpegWindow), jpegWant) << "JPEG";
        EXPECT_EQ(walkedJpeg(jpegSource), jpegWant) << "JPEG";
        const Walked riffWant = referenceRiff(riff);
        EXPECT_EQ(walkedRiff(riffWindow), riffWant) << "WebP";
        EXPECT_EQ(walkedRiff(riffSource), riffWant) << "WebP";
        // The walks stop somewhere: the comparison is not of two empty lists.
        EXPECT_GT(pngWant.stops.size() + jpegWant.stops.size() + riffWant.stops.size(), 100u);
    }
}

}  // namespace
}  // namespace viewer
