/*
 * Cuts the XMP packet out of a JPEG segment, a WebP chunk or a list of PNG texts and returns its
 * bytes in a vector of their own. Each path applies the same size limit, and the caller gets the
 * same empty result for a missing packet as for an oversized one.
 */
#include "metadata/containers/xmp_packet.h"

#include "core/text.h"
#include "metadata/containers/byte_cursor.h"

namespace viewer {

std::optional<std::vector<std::uint8_t>> takeJpegXmpPacket(const ByteSource& jpeg, const JpegSegment& segment) {
    // Keeps the unsigned subtraction below from wrapping. A segment of 129 bytes leaves 129 - 29 =
    // 100 for the packet.
    if (segment.length < kJpegXmpHeader.size()) return std::nullopt;
    const std::size_t length = segment.length - kJpegXmpHeader.size();
    if (length > kMaxXmpPacketBytes) return std::nullopt;
    return readBytesAt(jpeg, segment.dataOffset + kJpegXmpHeader.size(), length);
}

std::optional<std::vector<std::uint8_t>> takeWebpXmpPacket(const ByteSource& webp, const RiffChunk& chunk) {
    if (!isRiffChunk(chunk, "XMP ") || chunk.size > kMaxXmpPacketBytes) return std::nullopt;
    return readBytesAt(webp, chunk.dataOffset, chunk.size);
}

std::optional<std::vector<std::uint8_t>> readWebpXmpPacket(const ByteSource& webp) {
    std::optional<WindowedByteSource> local;
    const WindowedByteSource& file = windowOver(webp, local);
    WebpParts parts(file);
    const std::optional<RiffChunk>& chunk = parts.xmpChunk();
    if (!chunk) return std::nullopt;
    return takeWebpXmpPacket(file, *chunk);
}

std::optional<std::vector<std::uint8_t>> pngXmpPacket(const std::vector<TextEntry>& texts) {
    for (const TextEntry& entry : texts) {
        if (entry.name != kPngXmpKeyword) continue;
        // Decoded from UTF-8 or Latin-1, so it has a UTF-8 form.
        const std::string utf8 = toUtf8(entry.text);
        // The first entry with the keyword decides: when it is too large, later ones are not
        // tried.
        if (utf8.size() > kMaxXmpPacketBytes) return std::nullopt;
        return std::vector<std::uint8_t>(utf8.begin(), utf8.end());
    }
    return std::nullopt;
}

}  // namespace viewer
