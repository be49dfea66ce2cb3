#include "metadata/containers/jpeg_parts.h"

#include <algorithm>

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/c2pa_manifest.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/jumbf_boxes.h"
#include "metadata/containers/xmp_packet.h"

namespace viewer {

namespace {

// An APP11 packet: "JP", the box instance (2 bytes), the packet sequence
// number (4 bytes, from 1), then the box or the next part of it, whose header
// (8 bytes, 16 with a large size) every packet repeats.
constexpr std::string_view kJpegXtIdentifier = "JP";
constexpr std::uint32_t kFirstPacket = 1;
constexpr std::size_t kPacketFieldBytes = 2 + 2 + 4;
constexpr std::uint32_t kMinPacketBytes = kPacketFieldBytes + 8;
constexpr std::size_t kPacketHeadBytes = kPacketFieldBytes + 16;

// What tells an APP1 segment's kind: "Exif\0\0", or the XMP namespace, whose
// first bytes are looked at before the rest of it.
constexpr std::size_t kApp1KindBytes = kExifHeader.size();
static_assert(kJpegXmpHeader.size() <= WindowedByteSource::kMaxViewBytes);

}  // namespace

JpegParts::JpegParts(const WindowedByteSource& jpeg) : jpeg_(jpeg), wants_(JpegSegmentWants::none()), walk_(jpeg, wants_) {
    wants_.minLength[kJpegApp1] = kApp1KindBytes;
    // A shorter APP11 segment cannot hold a packet and is passed over unread.
    wants_.minLength[kJpegApp11] = kMinPacketBytes;
}

bool JpegParts::step() {
    const std::optional<JpegSegment> segment = walk_.next();
    if (!segment) return false;
    if (segment->marker == kJpegApp11) {
        if (!c2pa_.broken) notePacket(*segment);
        return true;
    }
    // APP1 carries Exif or XMP; only the first of each counts.
    const auto kind = jpeg_.viewAt(segment->dataOffset, kApp1KindBytes).first(kApp1KindBytes);
    if (startsWith(kind, kExifHeader)) {
        if (!exif_) exif_ = segment;
    } else if (!xmp_ && segment->length >= kJpegXmpHeader.size() &&
               bytesEqual(kind, kJpegXmpHeader.substr(0, kApp1KindBytes))) {
        constexpr std::size_t kRestBytes = kJpegXmpHeader.size() - kApp1KindBytes;
        const auto rest = jpeg_.viewAt(segment->dataOffset + kApp1KindBytes, kRestBytes).first(kRestBytes);
        if (bytesEqual(rest, kJpegXmpHeader.substr(kApp1KindBytes))) xmp_ = segment;
    }
    return true;
}

void JpegParts::notePacket(const JpegSegment& segment) {
    const std::size_t headBytes = std::min<std::size_t>(segment.length, kPacketHeadBytes);
    const auto head = jpeg_.viewAt(segment.dataOffset, headBytes).first(headBytes);
    ByteCursor c{head, 0};
    const auto identifier = readBytes(c, kJpegXtIdentifier.size());
    if (!identifier || !bytesEqual(*identifier, kJpegXtIdentifier)) return;
    const auto instance = readU16Be(c);
    const auto sequence = instance ? readU32Be(c) : std::nullopt;
    if (!sequence) return;
    // The box header's size needs its first bytes only; the box itself is
    // the rest of the segment.
    const std::uint64_t boxAt = segment.dataOffset + kPacketFieldBytes;
    const std::uint32_t boxBytes = segment.length - static_cast<std::uint32_t>(kPacketFieldBytes);
    const auto headerBytes = jumbfHeaderBytes(rest(c).first(std::min<std::size_t>(remaining(c), boxBytes)));
    if (!headerBytes) return;
    ByteRange part;
    if (!c2pa_.started) {
        // The first packet of a superbox starts the store; other JPEG XT
        // boxes (and later packets of them) are passed over.
        if (*sequence != kFirstPacket || !bytesEqual(rest(c).subspan(4, 4), "jumb")) return;
        c2pa_.started = true;
        c2pa_.instance = *instance;
        c2pa_.sequence = *sequence;
        part = {boxAt, boxAt + boxBytes};
    } else {
        if (*instance != c2pa_.instance) return;
        // Every later packet repeats the box header before the next part of
        // its body; one lost or repeated means the box cannot be joined.
        if (*sequence != c2pa_.sequence + 1) {
            c2pa_.broken = true;
            return;
        }
        c2pa_.sequence = *sequence;
        part = {boxAt + *headerBytes, boxAt + boxBytes};
    }
    const std::uint64_t partBytes = part.end - part.begin;
    if (partBytes > kMaxC2paStoreBytes - c2pa_.size) {
        c2pa_.broken = true;
        return;
    }
    c2pa_.size += partBytes;
    if (partBytes == 0) return;
    if (c2pa_.noted.size() < C2paPackets::kMaxNotedParts) {
        c2pa_.noted.push_back(part);
        return;
    }
    // A store of many tiny parts: read what is noted and this part now.
    c2pa_.noted.push_back(part);
    for (const ByteRange& noted : c2pa_.noted) {
        const std::size_t at = c2pa_.bytes.size();
        c2pa_.bytes.resize(at + static_cast<std::size_t>(noted.end - noted.begin));
        jpeg_.readAt(noted.begin, std::span(c2pa_.bytes).subspan(at));
    }
    c2pa_.noted.clear();
}

const std::optional<JpegSegment>& JpegParts::exifSegment() {
    while (!exif_ && step()) {
    }
    return exif_;
}

std::optional<std::vector<std::uint8_t>> JpegParts::exifTiff() {
    const std::optional<JpegSegment>& segment = exifSegment();
    if (!segment) return std::nullopt;
    return readBytesAt(jpeg_, segment->dataOffset + kExifHeader.size(), segment->length - kExifHeader.size());
}

const std::optional<JpegSegment>& JpegParts::xmpSegment() {
    while (!xmp_ && step()) {
    }
    return xmp_;
}

std::optional<std::vector<std::uint8_t>> JpegParts::c2paStore() {
    while (!c2pa_.broken && step()) {
    }
    if (c2pa_.broken || !c2pa_.started || c2pa_.handedOut) return std::nullopt;
    std::vector<std::uint8_t> store = std::move(c2pa_.bytes);
    store.reserve(static_cast<std::size_t>(c2pa_.size));
    for (const ByteRange& part : c2pa_.noted) {
        const std::size_t at = store.size();
        store.resize(at + static_cast<std::size_t>(part.end - part.begin));
        jpeg_.readAt(part.begin, std::span(store).subspan(at));
    }
    c2pa_.noted.clear();
    c2pa_.bytes.clear();
    c2pa_.handedOut = true;
    return store;
}

std::optional<std::vector<std::uint8_t>> readJpegExifTiff(const ByteSource& jpeg) {
    std::optional<WindowedByteSource> local;
    const WindowedByteSource& file = windowOver(jpeg, local);
    JpegParts parts(file);
    return parts.exifTiff();
}

std::optional<std::vector<std::uint8_t>> readJpegXmpPacket(const ByteSource& jpeg) {
    std::optional<WindowedByteSource> local;
    const WindowedByteSource& file = windowOver(jpeg, local);
    JpegParts parts(file);
    const std::optional<JpegSegment>& segment = parts.xmpSegment();
    if (!segment) return std::nullopt;
    return takeJpegXmpPacket(file, *segment);
}

std::optional<std::u16string> readJpegUserComment(std::span<const std::uint8_t> jpeg) {
    const MemoryByteSource source(jpeg);
    return readJpegUserComment(source, readJpegExifTiff(source));
}

}  // namespace viewer
