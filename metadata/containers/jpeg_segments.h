// The marker segments of a JPEG file before its scan data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "metadata/containers/byte_cursor.h"

namespace viewer {

inline constexpr std::uint8_t kJpegApp1 = 0xE1;
inline constexpr std::uint8_t kJpegApp11 = 0xEB;

struct JpegSegment {
    std::uint8_t marker = 0;
    std::span<const std::uint8_t> body;  // after the two length bytes
};

// The segment at the cursor (which starts just past SOI), moved past. No
// result at the start of the scan, at the end of the image, or where the
// markers are damaged: entropy-coded data is never walked.
std::optional<JpegSegment> nextJpegSegment(ByteCursor& file);

}  // namespace viewer
