#include "metadata/containers/jpeg_segments.h"

#include <algorithm>
#include <array>

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/exif_user_comment.h"

namespace viewer {

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint64_t kStartOfImageBytes = 2;
// A segment's marker and length are read as one 4-byte read; a run of fill
// bytes is read on in windows of 64 bytes, so it costs a read per window, not
// per byte, while no read reaches into the data of a segment nobody asked for.
constexpr std::size_t kMarkerReadBytes = 4;
constexpr std::size_t kFillRunWindowBytes = 64;

// Markers without a length field: TEM, RST0..RST7 and SOI.
bool isStandaloneMarker(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// Byte by byte over a source, refilling a small window where a byte outside
// it is asked for: 4 bytes at a new place, 64 where the last window ran out.
class MarkerReader {
public:
    explicit MarkerReader(const ByteSource& source) : source_(source) {}

    std::optional<std::uint8_t> byteAt(std::uint64_t pos) {
        if (pos >= source_.size()) return std::nullopt;
        if (pos < start_ || pos - start_ >= filled_) {
            const bool runsOn = filled_ > 0 && pos == start_ + filled_;
            const std::size_t want = runsOn ? kFillRunWindowBytes : kMarkerReadBytes;
            filled_ = static_cast<std::size_t>(std::min<std::uint64_t>(want, source_.size() - pos));
            source_.readAt(pos, std::span(window_).first(filled_));
            start_ = pos;
        }
        return window_[static_cast<std::size_t>(pos - start_)];
    }

    // The first position from `pos` on that does not hold a fill byte (or
    // the end), scanned in the window rather than byte by byte.
    std::uint64_t skipFill(std::uint64_t pos) {
        while (byteAt(pos)) {
            const auto from = static_cast<std::size_t>(pos - start_);
            const auto* begin = window_.data() + from;
            const auto* end = window_.data() + filled_;
            const auto* other = std::find_if(begin, end, [](std::uint8_t b) { return b != kMarkerPrefix; });
            pos += static_cast<std::uint64_t>(other - begin);
            if (other != end) return pos;
        }
        return pos;
    }

private:
    const ByteSource& source_;
    std::array<std::uint8_t, kFillRunWindowBytes> window_{};
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

}  // namespace

void walkJpegSegments(const ByteSource& jpeg, const std::function<bool(const JpegSegment&)>& visit) {
    MarkerReader reader(jpeg);
    std::uint64_t pos = kStartOfImageBytes;
    for (;;) {
        const auto prefix = reader.byteAt(pos++);
        if (!prefix || *prefix != kMarkerPrefix) return;
        pos = reader.skipFill(pos);
        auto marker = reader.byteAt(pos++);
        if (!marker) return;
        // Metadata segments come before the scan; entropy-coded data is never walked.
        if (*marker == kStartOfScan || *marker == kEndOfImage) return;
        if (isStandaloneMarker(*marker)) continue;

        // The segment length counts its own two bytes.
        const auto high = reader.byteAt(pos);
        const auto low = reader.byteAt(pos + 1);
        if (!high || !low) return;
        const std::uint32_t length = (std::uint32_t{*high} << 8) | *low;
        if (length < 2) return;
        JpegSegment segment{*marker, pos + 2, length - 2};
        if (segment.length > jpeg.size() - segment.dataOffset) return;
        if (!visit(segment)) return;
        pos = segment.dataOffset + segment.length;
    }
}

std::optional<std::vector<std::uint8_t>> readJpegExifTiff(const ByteSource& jpeg) {
    std::optional<std::vector<std::uint8_t>> tiff;
    walkJpegSegments(jpeg, [&](const JpegSegment& segment) {
        // APP1 also carries XMP ("http://ns.adobe.com/xap/1.0/"); only the Exif one counts.
        if (segment.marker != kJpegApp1 || segment.length < kExifHeader.size()) return true;
        std::array<std::uint8_t, kExifHeader.size()> header{};
        jpeg.readAt(segment.dataOffset, header);
        if (!startsWith(header, kExifHeader)) return true;
        tiff = readBytesAt(jpeg, segment.dataOffset + kExifHeader.size(), segment.length - kExifHeader.size());
        return false;
    });
    return tiff;
}

std::optional<std::u16string> readJpegUserComment(std::span<const std::uint8_t> jpeg) {
    const MemoryByteSource source(jpeg);
    return readJpegUserComment(source, readJpegExifTiff(source));
}

}  // namespace viewer
