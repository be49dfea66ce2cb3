// Where a file keeps its C2PA manifest store (a JUMBF superbox): a PNG caBX
// chunk, a WebP C2PA chunk, or JPEG APP11 segments (JPEG XT boxes with the
// "JP" common identifier), in which one box may be split over several
// segments. Each reader walks its container's headers and reads only the
// store's chunk or segments; it gives no result for a file without one or a
// walk that meets damage, and raises only the file's read failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/byte_source.h"
#include "metadata/containers/png_chunks.h"
#include "metadata/containers/riff_chunks.h"

namespace viewer {

// The data of the first caBX chunk of a PNG; none, unread, when it is larger
// than kMaxC2paStoreBytes (as for the two below).
std::optional<std::vector<std::uint8_t>> readPngC2paStore(const ByteSource& png);
// The same from the layout the text reader's walk noted.
std::optional<std::vector<std::uint8_t>> readPngC2paStore(const ByteSource& png, const PngLayout& layout);

// The data of the first C2PA chunk of a RIFF/WebP file; of that chunk,
// found by the readers' one walk.
std::optional<std::vector<std::uint8_t>> readWebpC2paStore(const ByteSource& webp);
std::optional<std::vector<std::uint8_t>> takeWebpC2paStore(const ByteSource& webp, const RiffChunk& chunk);

// The first JUMBF superbox carried in APP11 segments before the scan, its
// packets joined in sequence, at most kMaxC2paStoreBytes (JpegParts'
// c2paStore by a walk of its own).
std::optional<std::vector<std::uint8_t>> readJpegC2paStore(const ByteSource& jpeg);
inline std::optional<std::vector<std::uint8_t>> readJpegC2paStore(std::span<const std::uint8_t> jpeg) {
    return readJpegC2paStore(MemoryByteSource(jpeg));
}

}  // namespace viewer
