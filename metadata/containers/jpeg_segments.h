// The segments of a JPEG file before its scan, walked by their markers and
// lengths: a segment's data is read only by a reader that wants it (the APP1
// Exif segment), and entropy-coded data is never reached. A reader of another
// segment kind is another visitor of the walk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/byte_source.h"
#include "core/windowed_byte_source.h"

namespace viewer {

inline constexpr std::uint8_t kJpegApp1 = 0xE1;
inline constexpr std::uint8_t kJpegApp11 = 0xEB;

struct JpegSegment {
    std::uint8_t marker = 0;       // the code after 0xFF: 0xE1 for APP1
    std::uint64_t dataOffset = 0;  // after the 2-byte length, from the start of the file
    std::uint32_t length = 0;      // of the data, without the length field
};

// The segments a walk stops at: those of a marker whose data is at least so
// many bytes long. Every other segment is stepped over where its header lies
// in the window, without a stop; a file packed with segments nobody reads
// costs a few instructions per segment.
struct JpegSegmentWants {
    static constexpr std::uint32_t kNever = 0x10000;  // longer than any segment
    std::array<std::uint32_t, 256> minLength{};      // all zero: every segment

    static JpegSegmentWants none() {
        JpegSegmentWants wants;
        wants.minLength.fill(kNever);
        return wants;
    }
};

// A walk over the segments that stops at each one wanted and goes on from
// there when asked again, so that readers asking one after another share one
// walk. Any number of 0xFF fill bytes may precede a marker; markers without a
// length are passed over. The walk ends at the start of scan or end of image,
// at something that is not a marker, or at a segment that does not fit in
// the file. Headers are read through the window as views, never copied.
class JpegSegmentWalk {
public:
    JpegSegmentWalk(const WindowedByteSource& jpeg, const JpegSegmentWants& wants) : jpeg_(jpeg), wants_(wants) {}
    JpegSegmentWalk(const JpegSegmentWalk&) = delete;
    JpegSegmentWalk& operator=(const JpegSegmentWalk&) = delete;

    // The next wanted segment; none once the walk has ended.
    std::optional<JpegSegment> next();
    bool ended() const { return ended_; }

private:
    // The walk from a marker's 0xFF at pos_ with what the window shows,
    // byte by byte: fill bytes, markers without a length, the window's end.
    std::optional<JpegSegment> slowStep();

    const WindowedByteSource& jpeg_;
    const JpegSegmentWants& wants_;
    std::uint64_t pos_ = 2;  // after SOI
    bool ended_ = false;
};

// Calls `visit` for each segment with a length from after SOI until it returns
// false, or until the walk ends as JpegSegmentWalk's does.
void walkJpegSegments(const ByteSource& jpeg, const std::function<bool(const JpegSegment&)>& visit);

}  // namespace viewer
