#include "metadata/containers/c2pa_store.h"

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/c2pa_manifest.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/jpeg_segments.h"
#include "metadata/containers/jumbf_boxes.h"
#include "metadata/containers/png_chunks.h"
#include "metadata/containers/riff_chunks.h"

namespace viewer {

namespace {

// An APP11 packet: "JP", the box instance (2 bytes), the packet sequence
// number (4 bytes, from 1), then the box or the next part of it.
constexpr std::string_view kJpegXtIdentifier = "JP";
constexpr std::uint32_t kFirstPacket = 1;
constexpr std::uint32_t kMinPacketBytes = 2 + 2 + 4 + 8;

struct Packet {
    std::uint16_t instance = 0;
    std::uint32_t sequence = 0;
    std::span<const std::uint8_t> box;  // from the box header on
    std::size_t headerBytes = 0;        // of the box header, which every packet repeats
};

std::optional<Packet> readPacket(std::span<const std::uint8_t> segment) {
    ByteCursor c{segment, 0};
    const auto identifier = readBytes(c, kJpegXtIdentifier.size());
    if (!identifier || !bytesEqual(*identifier, kJpegXtIdentifier)) return std::nullopt;
    const auto instance = readU16Be(c);
    const auto sequence = instance ? readU32Be(c) : std::nullopt;
    if (!sequence) return std::nullopt;
    const auto headerBytes = jumbfHeaderBytes(rest(c));
    if (!headerBytes) return std::nullopt;
    return Packet{*instance, *sequence, rest(c), *headerBytes};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readPngC2paStore(const ByteSource& png) {
    PngLayout layout;
    walkPngChunks(
        png,
        [&](const PngChunk& chunk) {
            notePngLayout(layout, chunk);
            return !layout.c2paStore;
        },
        PngDamage::Stop);
    return readPngC2paStore(png, layout);
}

std::optional<std::vector<std::uint8_t>> readPngC2paStore(const ByteSource& png, const PngLayout& layout) {
    // A store over the limit is refused unread.
    const std::optional<PngChunk>& chunk = layout.c2paStore;
    if (!chunk || chunk->length > kMaxC2paStoreBytes) return std::nullopt;
    return readBytesAt(png, chunk->dataOffset, chunk->length);
}

std::optional<std::vector<std::uint8_t>> readWebpC2paStore(const ByteSource& webp) {
    std::optional<std::vector<std::uint8_t>> store;
    walkRiffChunks(webp, [&](const RiffChunk& chunk) {
        if (!isRiffChunk(chunk, "C2PA")) return true;
        if (chunk.size <= kMaxC2paStoreBytes) store = readBytesAt(webp, chunk.dataOffset, chunk.size);
        return false;
    });
    return store;
}

std::optional<std::vector<std::uint8_t>> readJpegC2paStore(const ByteSource& jpeg) {
    std::optional<std::vector<std::uint8_t>> store;
    bool broken = false;
    std::uint16_t instance = 0;
    std::uint32_t sequence = 0;
    walkJpegSegments(jpeg, [&](const JpegSegment& jpegSegment) {
        if (jpegSegment.marker != kJpegApp11) return true;
        // Too short for a packet ("JP", instance, sequence, a box header):
        // passed over unread, as readPacket would pass it over read.
        if (jpegSegment.length < kMinPacketBytes) return true;
        const std::vector<std::uint8_t> segment = readBytesAt(jpeg, jpegSegment.dataOffset, jpegSegment.length);
        const auto packet = readPacket(segment);
        if (!packet) return true;
        if (!store) {
            // The first packet of a superbox starts the store; other JPEG XT
            // boxes (and later packets of them) are passed over.
            if (packet->sequence != kFirstPacket || !bytesEqual(packet->box.subspan(4, 4), "jumb")) return true;
            store.emplace(packet->box.begin(), packet->box.end());
            instance = packet->instance;
            sequence = packet->sequence;
        } else if (packet->instance == instance) {
            // Every later packet repeats the box header before the next part
            // of its body; one lost or repeated means the box cannot be joined.
            if (packet->sequence != sequence + 1) {
                broken = true;
                return false;
            }
            sequence = packet->sequence;
            const auto part = packet->box.subspan(packet->headerBytes);
            if (part.size() > kMaxC2paStoreBytes - store->size()) {
                broken = true;
                return false;
            }
            store->insert(store->end(), part.begin(), part.end());
        }
        if (store->size() > kMaxC2paStoreBytes) {
            broken = true;
            return false;
        }
        return true;
    });
    if (broken) return std::nullopt;
    return store;
}

}  // namespace viewer
