#include "metadata/containers/c2pa_store.h"

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/c2pa_manifest.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/jpeg_segments.h"

namespace viewer {

namespace {

constexpr std::size_t kPngSignatureBytes = 8;
// An APP11 packet: "JP", the box instance (2 bytes), the packet sequence
// number (4 bytes, from 1), then the box or the next part of it.
constexpr std::string_view kJpegXtIdentifier = "JP";
constexpr std::uint32_t kFirstPacket = 1;
// The box header each packet starts with: length and type, and the 64-bit
// length when the 32-bit one is 1.
constexpr std::size_t kBoxHeaderBytes = 8;
constexpr std::size_t kLargeBoxHeaderBytes = 16;
constexpr std::uint32_t kLargeSizeFollows = 1;

struct Packet {
    std::uint16_t instance = 0;
    std::uint32_t sequence = 0;
    std::span<const std::uint8_t> box;   // from the box header on
    std::size_t headerBytes = 0;         // of the box header
};

std::optional<Packet> readPacket(std::span<const std::uint8_t> segment) {
    ByteCursor c{segment, 0};
    const auto identifier = readBytes(c, kJpegXtIdentifier.size());
    if (!identifier || !bytesEqual(*identifier, kJpegXtIdentifier)) return std::nullopt;
    const auto instance = readU16Be(c);
    const auto sequence = instance ? readU32Be(c) : std::nullopt;
    if (!sequence) return std::nullopt;
    Packet packet{*instance, *sequence, rest(c), kBoxHeaderBytes};
    ByteCursor header{packet.box, 0};
    const auto length = readU32Be(header);
    if (!length || packet.box.size() < kBoxHeaderBytes) return std::nullopt;
    if (*length == kLargeSizeFollows) packet.headerBytes = kLargeBoxHeaderBytes;
    if (packet.box.size() < packet.headerBytes) return std::nullopt;
    return packet;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> findPngC2paStore(std::span<const std::uint8_t> png) {
    ByteCursor file{png, kPngSignatureBytes};
    while (remaining(file) >= 12) {
        const std::uint32_t length = *readU32Be(file);
        const auto type = *readBytes(file, 4);
        const auto data = readBytes(file, length);
        if (!data || !skip(file, 4)) return std::nullopt;  // the CRC, not checked
        if (bytesEqual(type, "caBX")) return *data;
        if (bytesEqual(type, "IEND")) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> findWebpC2paStore(std::span<const std::uint8_t> webp) {
    ByteCursor file{webp, kRiffHeaderBytes};
    while (remaining(file) >= 8) {
        const auto id = *readBytes(file, 4);
        const std::uint32_t size = *readU32Le(file);
        const auto data = readBytes(file, size);
        if (!data) return std::nullopt;
        if (bytesEqual(id, "C2PA")) return *data;
        // RIFF chunks are padded to an even size.
        if (size % 2 != 0 && !skip(file, 1)) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> readJpegC2paStore(std::span<const std::uint8_t> jpeg) {
    ByteCursor file{jpeg, 2};  // past SOI
    std::optional<std::vector<std::uint8_t>> store;
    std::uint16_t instance = 0;
    std::uint32_t sequence = 0;
    while (const auto segment = nextJpegSegment(file)) {
        if (segment->marker != kJpegApp11) continue;
        const auto packet = readPacket(segment->body);
        if (!packet) continue;
        if (!store) {
            // The first packet of a superbox starts the store; other JPEG XT
            // boxes (and later packets of them) are passed over.
            if (packet->sequence != kFirstPacket || !bytesEqual(packet->box.subspan(4, 4), "jumb")) continue;
            store.emplace(packet->box.begin(), packet->box.end());
            instance = packet->instance;
            sequence = packet->sequence;
        } else if (packet->instance == instance) {
            // Every later packet repeats the box header before the next part
            // of its body; one lost or repeated means the box cannot be joined.
            if (packet->sequence != sequence + 1) return std::nullopt;
            sequence = packet->sequence;
            const auto part = packet->box.subspan(packet->headerBytes);
            if (part.size() > kMaxC2paStoreBytes - store->size()) return std::nullopt;
            store->insert(store->end(), part.begin(), part.end());
        }
        if (store->size() > kMaxC2paStoreBytes) return std::nullopt;
    }
    return store;
}

}  // namespace viewer
