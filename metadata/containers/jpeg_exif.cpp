#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/jpeg_segments.h"

namespace viewer {

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

// Markers without a length field: TEM, RST0..RST7 and SOI.
bool isStandaloneMarker(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

}  // namespace

std::optional<JpegSegment> nextJpegSegment(ByteCursor& file) {
    for (;;) {
        const auto prefix = readU8(file);
        if (!prefix || *prefix != kMarkerPrefix) return std::nullopt;
        auto marker = readU8(file);
        // Any number of 0xFF fill bytes may precede a marker code.
        while (marker && *marker == kMarkerPrefix) marker = readU8(file);
        if (!marker) return std::nullopt;
        // Metadata segments come before the scan.
        if (*marker == kStartOfScan || *marker == kEndOfImage) return std::nullopt;
        if (isStandaloneMarker(*marker)) continue;

        // The segment length counts its own two bytes.
        const auto length = readU16Be(file);
        if (!length || *length < 2) return std::nullopt;
        const auto segment = take(file, *length - 2u);
        if (!segment) return std::nullopt;
        return JpegSegment{*marker, segment->bytes};
    }
}

std::optional<std::span<const std::uint8_t>> findJpegExifTiff(std::span<const std::uint8_t> jpeg) {
    ByteCursor file{jpeg, 2};  // past SOI
    while (const auto segment = nextJpegSegment(file)) {
        // APP1 also carries XMP ("http://ns.adobe.com/xap/1.0/"); only the Exif one counts.
        if (segment->marker == kJpegApp1 && startsWith(segment->body, kExifHeader)) {
            return segment->body.subspan(kExifHeader.size());
        }
    }
    return std::nullopt;
}

std::optional<std::u16string> readJpegUserCommentDirect(std::span<const std::uint8_t> jpeg) {
    const auto tiff = findJpegExifTiff(jpeg);
    if (!tiff) return std::nullopt;
    const auto comment = findTiffUserComment(*tiff);
    if (!comment) return std::nullopt;
    return decodeUserComment(*comment);
}

}  // namespace viewer
