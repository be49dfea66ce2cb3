// The segments of a JPEG file before its scan, walked by their markers and
// lengths: a segment's data is read only by a reader that wants it (the APP1
// Exif segment), and entropy-coded data is never reached. A reader of another
// segment kind is another visitor of the walk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/byte_source.h"

namespace viewer {

inline constexpr std::uint8_t kJpegApp1 = 0xE1;
inline constexpr std::uint8_t kJpegApp11 = 0xEB;

struct JpegSegment {
    std::uint8_t marker = 0;       // the code after 0xFF: 0xE1 for APP1
    std::uint64_t dataOffset = 0;  // after the 2-byte length, from the start of the file
    std::uint32_t length = 0;      // of the data, without the length field
};

// Calls `visit` for each segment with a length from after SOI until it returns
// false, until the start of scan or end of image, or until something that is
// not a marker or a segment that does not fit in the file. Any number of 0xFF
// fill bytes may precede a marker; markers without a length are passed over.
void walkJpegSegments(const ByteSource& jpeg, const std::function<bool(const JpegSegment&)>& visit);

// The TIFF structure of the first APP1 "Exif\0\0" segment before the scan,
// read from the file.
std::optional<std::vector<std::uint8_t>> readJpegExifTiff(const ByteSource& jpeg);

}  // namespace viewer
