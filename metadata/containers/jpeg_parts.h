// One walk of a JPEG's segments for every reader of them: the Exif segment
// (UserComment, IFD0 strings), the XMP packet and the C2PA store carried in
// APP11 segments. The walk goes only as far as the readers asked so far need:
// a file whose UserComment holds its information is walked to its Exif
// segment, and when the XMP packet or the C2PA store is asked for after that,
// the walk goes on from there, noting on its way what every reader wants. Each
// segment header is read once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/windowed_byte_source.h"
#include "metadata/containers/jpeg_segments.h"

namespace viewer {

// The APP11 packets of the first JUMBF superbox, noted as the walk passes
// them: where each part of the box lies, read only when the store is asked for.
struct C2paPackets {
    // Past this many parts they are read as they come: a file of tiny
    // packets must not hold a note per packet. A real store of 4 MiB comes
    // in about 64 segments.
    static constexpr std::size_t kMaxNotedParts = 4096;

    bool started = false;
    bool broken = false;  // a packet lost or repeated, or the store over its limit
    bool handedOut = false;
    std::uint16_t instance = 0;
    std::uint32_t sequence = 0;
    std::uint64_t size = 0;        // of the store so far, noted and read
    std::vector<ByteRange> noted;  // parts not read yet, in order, after `bytes`
    std::vector<std::uint8_t> bytes;
};

class JpegParts {
public:
    explicit JpegParts(const WindowedByteSource& jpeg);
    JpegParts(const JpegParts&) = delete;
    JpegParts& operator=(const JpegParts&) = delete;

    // The first APP1 "Exif\0\0" segment.
    const std::optional<JpegSegment>& exifSegment();
    // Its TIFF structure, read from the file.
    std::optional<std::vector<std::uint8_t>> exifTiff();
    // The first APP1 segment after the XMP namespace and a NUL.
    const std::optional<JpegSegment>& xmpSegment();
    // The first JUMBF superbox carried in APP11 segments before the scan, its
    // packets joined in sequence, at most kMaxC2paStoreBytes: none for a file
    // without one, or with a packet lost, repeated or over the limit. The
    // store is handed over: asked again, it gives none.
    std::optional<std::vector<std::uint8_t>> c2paStore();

private:
    // Walks on to the next segment a reader wants and notes it; false once
    // the walk has ended.
    bool step();
    void notePacket(const JpegSegment& segment);

    const WindowedByteSource& jpeg_;
    JpegSegmentWants wants_;
    JpegSegmentWalk walk_;
    std::optional<JpegSegment> exif_;
    std::optional<JpegSegment> xmp_;
    C2paPackets c2pa_;
};

// Whole-file readers over a walk of their own, for callers that want one part.
// The TIFF structure of the first APP1 "Exif\0\0" segment before the scan.
std::optional<std::vector<std::uint8_t>> readJpegExifTiff(const ByteSource& jpeg);
// The first XMP segment before the scan; a second one (JPEG's extended XMP, a
// copy an editor left) is not merged into it.
std::optional<std::vector<std::uint8_t>> readJpegXmpPacket(const ByteSource& jpeg);
// The decoded UserComment of a whole JPEG file in memory (readJpegUserComment
// over the file and its Exif segment).
std::optional<std::u16string> readJpegUserComment(std::span<const std::uint8_t> jpeg);

}  // namespace viewer
