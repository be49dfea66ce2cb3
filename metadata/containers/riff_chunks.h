// The chunks of a RIFF/WebP file, walked by their 8-byte headers: a chunk's
// data is read only by a reader that wants it (the EXIF chunk), never the
// image data. A reader of another chunk kind is another visitor of the walk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/byte_source.h"

namespace viewer {

struct RiffChunk {
    std::array<std::uint8_t, 4> id{};
    std::uint64_t dataOffset = 0;  // from the start of the file
    std::uint32_t size = 0;        // of the data, without the pad byte
};

bool isRiffChunk(const RiffChunk& chunk, std::string_view id);

// Calls `visit` for each chunk after the 12-byte RIFF header until it returns
// false. The RIFF size is unused: the walk is bounded by the file. Returns
// false when a chunk claims more data than the file holds, or its pad byte
// (after odd-sized data) is missing, before it or the next chunk is visited;
// true when the walk ended otherwise.
bool walkRiffChunks(const ByteSource& riff, const std::function<bool(const RiffChunk&)>& visit);

// The TIFF structure of the first EXIF chunk (after an "Exif\0\0" header
// when there is one): where it lies in the file, and its bytes when the
// chunk holds at most `readWholeUpTo` bytes (then it is read whole, once;
// otherwise only its first bytes are). None when the walk fails before it.
struct WebpExifTiff {
    ByteRange range;
    std::optional<std::vector<std::uint8_t>> bytes;
};
std::optional<WebpExifTiff> findWebpExifTiff(const ByteSource& webp, std::uint64_t readWholeUpTo);
// The same structure read whole.
std::optional<std::vector<std::uint8_t>> readWebpExifTiff(const ByteSource& webp);

}  // namespace viewer
