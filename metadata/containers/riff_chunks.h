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
#include "core/windowed_byte_source.h"

namespace viewer {

struct RiffChunk {
    std::array<std::uint8_t, 4> id{};
    std::uint64_t dataOffset = 0;  // from the start of the file
    std::uint32_t size = 0;        // of the data, without the pad byte
};

bool isRiffChunk(const RiffChunk& chunk, std::string_view id);

// A walk over the chunks after the 12-byte RIFF header that stops at each
// chunk of the ids wanted (every chunk when none are given) and goes on from
// there when asked again. The RIFF size is unused: the walk is bounded by the
// file. It ends as damaged where a chunk claims more data than the file
// holds (that chunk is not given), or where a chunk's pad byte (after
// odd-sized data) is missing (that chunk is given, the walk ends after it).
// Headers are read through the window as views, never copied; chunks of
// other ids are stepped over in place.
class RiffChunkWalk {
public:
    static constexpr std::size_t kMaxWanted = 4;

    RiffChunkWalk(const WindowedByteSource& riff, std::initializer_list<std::string_view> wanted);
    RiffChunkWalk(const RiffChunkWalk&) = delete;
    RiffChunkWalk& operator=(const RiffChunkWalk&) = delete;

    // The next chunk wanted; none once the walk has ended.
    std::optional<RiffChunk> next();
    bool damaged() const { return damaged_; }

private:
    bool wanted(std::uint32_t id) const {
        if (wantedCount_ == 0) return true;
        for (std::size_t i = 0; i < wantedCount_; ++i) {
            if (wanted_[i] == id) return true;
        }
        return false;
    }

    const WindowedByteSource& riff_;
    std::array<std::uint32_t, kMaxWanted> wanted_{};  // ids as their bytes read little-endian
    std::size_t wantedCount_ = 0;
    std::uint64_t pos_;
    bool padPending_ = false;  // the chunk given last has odd-sized data
    bool ended_ = false;
    bool damaged_ = false;
};

// Calls `visit` for each chunk until it returns false. Returns false when the
// walk ended as damaged before `visit` stopped it; true otherwise.
bool walkRiffChunks(const ByteSource& riff, const std::function<bool(const RiffChunk&)>& visit);

// The TIFF structure of an EXIF chunk (after an "Exif\0\0" header when there
// is one): where it lies in the file, and its bytes when the chunk holds at
// most `readWholeUpTo` bytes (then it is read whole, once; otherwise only its
// first bytes are).
struct WebpExifTiff {
    ByteRange range;
    std::optional<std::vector<std::uint8_t>> bytes;
};
WebpExifTiff takeWebpExifTiff(const ByteSource& webp, const RiffChunk& chunk, std::uint64_t readWholeUpTo);
// The same of the first EXIF chunk; none when the walk fails before it.
std::optional<WebpExifTiff> findWebpExifTiff(const ByteSource& webp, std::uint64_t readWholeUpTo);
// The same structure read whole.
std::optional<std::vector<std::uint8_t>> readWebpExifTiff(const ByteSource& webp);

// One walk of a WebP's chunks for every reader of them: the first EXIF,
// "XMP " and C2PA chunks, each found as far as the readers asked so far
// need, the walk going on from where it stopped. Each header is read once.
class WebpParts {
public:
    explicit WebpParts(const WindowedByteSource& webp) : walk_(webp, {"EXIF", "XMP ", "C2PA"}) {}

    const std::optional<RiffChunk>& exifChunk() { return walkTo(exif_); }
    const std::optional<RiffChunk>& xmpChunk() { return walkTo(xmp_); }
    const std::optional<RiffChunk>& c2paChunk() { return walkTo(c2pa_); }

private:
    const std::optional<RiffChunk>& walkTo(const std::optional<RiffChunk>& found);

    RiffChunkWalk walk_;
    std::optional<RiffChunk> exif_;
    std::optional<RiffChunk> xmp_;
    std::optional<RiffChunk> c2pa_;
};

}  // namespace viewer
