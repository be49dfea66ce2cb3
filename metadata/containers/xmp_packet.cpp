#include "metadata/containers/xmp_packet.h"

#include <array>

#include "core/text.h"
#include "metadata/containers/byte_cursor.h"

namespace viewer {

namespace {

// APP1 carries Exif too; an XMP segment is told by its namespace header.
bool isJpegXmpSegment(const ByteSource& jpeg, const JpegSegment& segment) {
    if (segment.marker != kJpegApp1 || segment.length < kJpegXmpHeader.size()) return false;
    std::array<std::uint8_t, kJpegXmpHeader.size()> header{};
    jpeg.readAt(segment.dataOffset, header);
    return startsWith(header, kJpegXmpHeader);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> takeJpegXmpPacket(const ByteSource& jpeg, const JpegSegment& segment) {
    if (!isJpegXmpSegment(jpeg, segment)) return std::nullopt;
    const std::size_t length = segment.length - kJpegXmpHeader.size();
    if (length > kMaxXmpPacketBytes) return std::nullopt;
    return readBytesAt(jpeg, segment.dataOffset + kJpegXmpHeader.size(), length);
}

std::optional<std::vector<std::uint8_t>> takeWebpXmpPacket(const ByteSource& webp, const RiffChunk& chunk) {
    if (!isRiffChunk(chunk, "XMP ") || chunk.size > kMaxXmpPacketBytes) return std::nullopt;
    return readBytesAt(webp, chunk.dataOffset, chunk.size);
}

// Only the first packet counts: a second one (JPEG's extended XMP, a copy an
// editor left) is not merged into it.
std::optional<std::vector<std::uint8_t>> readJpegXmpPacket(const ByteSource& jpeg) {
    std::optional<std::vector<std::uint8_t>> packet;
    walkJpegSegments(jpeg, [&](const JpegSegment& segment) {
        if (!isJpegXmpSegment(jpeg, segment)) return true;
        packet = takeJpegXmpPacket(jpeg, segment);
        return false;
    });
    return packet;
}

std::optional<std::vector<std::uint8_t>> readWebpXmpPacket(const ByteSource& webp) {
    std::optional<std::vector<std::uint8_t>> packet;
    walkRiffChunks(webp, [&](const RiffChunk& chunk) {
        if (!isRiffChunk(chunk, "XMP ")) return true;
        packet = takeWebpXmpPacket(webp, chunk);
        return false;
    });
    return packet;
}

std::optional<std::vector<std::uint8_t>> pngXmpPacket(const std::vector<TextEntry>& texts) {
    for (const TextEntry& entry : texts) {
        if (entry.name != kPngXmpKeyword) continue;
        // Decoded from UTF-8 or Latin-1, so it has a UTF-8 form.
        const std::string utf8 = toUtf8(entry.text);
        if (utf8.size() > kMaxXmpPacketBytes) return std::nullopt;
        return std::vector<std::uint8_t>(utf8.begin(), utf8.end());
    }
    return std::nullopt;
}

}  // namespace viewer
