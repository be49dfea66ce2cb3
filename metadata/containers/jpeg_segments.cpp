#include "metadata/containers/jpeg_segments.h"

#include <algorithm>
#include <array>

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/header_runs.h"

namespace viewer {

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
// A segment's marker and length are looked at as one 4-byte view; a run of
// fill bytes is read on in views of 64 bytes, so it costs a read per view, not
// per byte, while no read reaches into the data of a segment nobody asked for.
constexpr std::size_t kMarkerReadBytes = 4;
constexpr std::size_t kFillRunViewBytes = 64;

enum class MarkerKind : std::uint8_t { Segment, Standalone, End, Fill };

// Markers without a length field: TEM, RST0..RST7 and SOI. The walk ends at
// the start of scan (metadata segments come before it) or the end of image.
constexpr std::array<MarkerKind, 256> kMarkerKinds = [] {
    std::array<MarkerKind, 256> kinds{};
    kinds[0x01] = MarkerKind::Standalone;
    for (int m = 0xD0; m <= 0xD8; ++m) kinds[static_cast<std::size_t>(m)] = MarkerKind::Standalone;
    kinds[0xDA] = MarkerKind::End;
    kinds[0xD9] = MarkerKind::End;
    kinds[kMarkerPrefix] = MarkerKind::Fill;
    return kinds;
}();

// The first byte from `p` on that is not a fill byte, or `end`: eight bytes
// at a time, as 10 MB of fill bytes would otherwise cost a compare each.
const std::uint8_t* skipFillBytes(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::uint64_t kAllFill = ~std::uint64_t{0};
    while (end - p >= 32) {
        const auto a = headerWord<std::uint64_t>(p), b = headerWord<std::uint64_t>(p + 8);
        const auto c = headerWord<std::uint64_t>(p + 16), d = headerWord<std::uint64_t>(p + 24);
        if ((a & b & c & d) != kAllFill) break;
        p += 32;
    }
    while (end - p >= 8 && headerWord<std::uint64_t>(p) == kAllFill) p += 8;
    while (p != end && *p == kMarkerPrefix) ++p;
    return p;
}

// One segment nobody wants stepped over at `pos` of `view`, when all of it
// lies in the view; false where anything else is there.
bool stepPlainSegment(std::span<const std::uint8_t> view, std::size_t& pos, const std::uint32_t* minLength) {
    if (view.size() - pos < kMarkerReadBytes) return false;
    const std::uint8_t* p = view.data() + pos;
    if (p[0] != kMarkerPrefix || kMarkerKinds[p[1]] != MarkerKind::Segment) return false;
    const std::uint32_t length = (std::uint32_t{p[2]} << 8) | p[3];
    if (length < 2 || length - 2 >= minLength[p[1]] || length + 2 > view.size() - pos) return false;
    pos += length + 2;
    return true;
}

}  // namespace

std::optional<JpegSegment> JpegSegmentWalk::next() {
    const std::uint64_t size = jpeg_.size();
    const std::uint32_t* const minLength = wants_.minLength.data();
    int plainSteps = 0;  // segments in a row nobody wanted, one after another
    while (!ended_) {
        // Segment after segment where the window holds them: 0xFF, a marker
        // with a length, the length. Anything else goes the careful way. The
        // loop keeps its position in a local: a store to the walk's own each
        // time round would be reloaded after every byte read.
        const std::span<const std::uint8_t> view = jpeg_.viewAt(pos_, kMarkerReadBytes);
        const std::uint8_t* p = view.data();
        std::size_t left = view.size();
        std::uint64_t pos = pos_;
        bool stepped = false;  // past the view's first header: the view may just have run out
        for (;;) {
            if (left < kMarkerReadBytes || p[0] != kMarkerPrefix || kMarkerKinds[p[1]] != MarkerKind::Segment) break;
            // The segment length counts its own two bytes.
            const std::uint32_t length = (std::uint32_t{p[2]} << 8) | p[3];
            if (length < 2 || length - 2 > size - (pos + 4)) {
                ended_ = true;
                return std::nullopt;
            }
            const std::size_t step = std::size_t{length} + 2;
            if (length - 2 >= minLength[p[1]]) {
                pos_ = pos + step;
                return JpegSegment{p[1], pos + 4, length - 2};
            }
            pos += step;
            stepped = true;
            if (step >= left) {
                left = 0;
                break;
            }
            // The same segment again and again: stepped over as one run.
            const auto header = headerWord<std::uint32_t>(p);
            p += step;
            left -= step;
            std::size_t run = 0;
            if (left >= sizeof header && headerWord<std::uint32_t>(p) == header) {
                run = repeatedHeaders(p, left, step, header) * step;
            } else if (++plainSteps >= kSplitWalkAfter && left >= kSplitWalkBytes) {
                // Segments unlike the one before: walked four at a time.
                const std::span<const std::uint8_t> rest(p, left);
                run = splitWalk(
                    left, [&](std::size_t& at) { return stepPlainSegment(rest, at, minLength); },
                    [&](std::size_t at) {
                        return left - at >= kMarkerReadBytes && p[at] == kMarkerPrefix &&
                               kMarkerKinds[p[at + 1]] == MarkerKind::Segment;
                    });
            }
            p += run;
            left -= run;
            pos += run;
        }
        pos_ = pos;
        if (stepped && left < kMarkerReadBytes && pos_ < size) continue;  // a new view from here
        if (auto segment = slowStep()) return segment;
    }
    return std::nullopt;
}

std::optional<JpegSegment> JpegSegmentWalk::slowStep() {
    const std::uint64_t size = jpeg_.size();
    const auto byteAt = [&](std::uint64_t at, std::size_t want) -> std::optional<std::uint8_t> {
        if (at >= size) return std::nullopt;
        return jpeg_.viewAt(at, want, 1)[0];
    };
    std::uint64_t pos = pos_;
    const auto prefix = byteAt(pos++, kMarkerReadBytes);
    if (!prefix || *prefix != kMarkerPrefix) {
        ended_ = true;
        return std::nullopt;
    }
    // Fill bytes, scanned in the window rather than byte by byte.
    std::size_t want = kMarkerReadBytes;
    for (;;) {
        const std::span<const std::uint8_t> view = pos < size ? jpeg_.viewAt(pos, want, 1) : std::span<const std::uint8_t>();
        if (view.empty()) break;
        const std::uint8_t* other = skipFillBytes(view.data(), view.data() + view.size());
        pos += static_cast<std::uint64_t>(other - view.data());
        if (other != view.data() + view.size()) break;
        want = kFillRunViewBytes;
    }
    const auto marker = byteAt(pos++, kMarkerReadBytes);
    if (!marker || kMarkerKinds[*marker] == MarkerKind::End) {
        ended_ = true;
        return std::nullopt;
    }
    if (kMarkerKinds[*marker] == MarkerKind::Standalone) {
        pos_ = pos;
        return std::nullopt;
    }
    // The segment length counts its own two bytes.
    const auto high = byteAt(pos, kMarkerReadBytes);
    const auto low = high ? byteAt(pos + 1, kMarkerReadBytes) : std::nullopt;
    if (!high || !low) {
        ended_ = true;
        return std::nullopt;
    }
    const std::uint32_t length = (std::uint32_t{*high} << 8) | *low;
    if (length < 2 || length - 2 > size - (pos + 2)) {
        ended_ = true;
        return std::nullopt;
    }
    const JpegSegment segment{*marker, pos + 2, length - 2};
    pos_ = segment.dataOffset + segment.length;
    if (segment.length >= wants_.minLength[segment.marker]) return segment;
    return std::nullopt;
}

void walkJpegSegments(const ByteSource& jpeg, const std::function<bool(const JpegSegment&)>& visit) {
    std::optional<WindowedByteSource> local;
    const JpegSegmentWants every;
    JpegSegmentWalk walk(windowOver(jpeg, local), every);
    while (const auto segment = walk.next()) {
        if (!visit(*segment)) return;
    }
}

}  // namespace viewer
