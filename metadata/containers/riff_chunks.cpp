/*
 * Steps through a RIFF file header by header and hands out the chunks a caller asked for, as
 * offsets and sizes rather than data. RiffChunkWalk keeps the position between calls, and both the
 * visitor function and WebpParts pull from it. The EXIF helpers take the first such chunk from
 * WebpParts and work out where its TIFF structure begins.
 */
#include "metadata/containers/riff_chunks.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/header_runs.h"
#include "metadata/containers/image_format.h"

namespace viewer {

namespace {

constexpr std::size_t kRiffChunkHeaderBytes = 8;

// Widened before shifting, since a byte of 0x80 or more moved up 24 bits would overflow int.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

bool isRiffChunk(const RiffChunk& chunk, std::string_view id) { return bytesEqual(chunk.id, id); }

// The walk keeps a reference to `riff`, which must outlive it. Ids that are not 4 bytes long, or
// come after the first kMaxWanted accepted, are ignored.
RiffChunkWalk::RiffChunkWalk(const WindowedByteSource& riff, std::initializer_list<std::string_view> wanted)
    : riff_(riff), pos_(kRiffHeaderBytes) {
    for (const std::string_view id : wanted) {
        if (id.size() != 4 || wantedCount_ == kMaxWanted) continue;
        wanted_[wantedCount_++] = le32(reinterpret_cast<const std::uint8_t*>(id.data()));
    }
}

std::optional<RiffChunk> RiffChunkWalk::next() {
    const std::uint64_t size = riff_.size();
    // RIFF chunks are padded to an even size.
    if (padPending_) {
        padPending_ = false;
        // The data ended exactly at the end of the file, so the pad byte is missing. This shows
        // only now because the chunk itself was already given.
        if (pos_ == size) {
            ended_ = damaged_ = true;
            return std::nullopt;
        }
        ++pos_;
    }
    while (!ended_) {
        // The first test keeps the subtraction from wrapping when the file is shorter than the
        // RIFF header. Fewer than 8 trailing bytes end the walk without marking it damaged.
        if (pos_ > size || size - pos_ < kRiffChunkHeaderBytes) break;
        const std::span<const std::uint8_t> view = riff_.viewAt(pos_, kRiffChunkHeaderBytes);
        const std::uint8_t* p = view.data();
        std::size_t left = view.size();
        // Header after header where the window holds them, the position in a
        // local (a store to the walk's own would be reloaded after each read).
        std::uint64_t pos = pos_;
        while (left >= kRiffChunkHeaderBytes) {
            const std::uint32_t id = le32(p);
            const std::uint32_t chunkSize = le32(p + 4);
            const std::uint64_t dataOffset = pos + kRiffChunkHeaderBytes;
            // Compared with the bytes left rather than by adding to the offset, so a huge claimed
            // size is caught before anything uses it.
            if (chunkSize > size - dataOffset) {
                ended_ = damaged_ = true;
                return std::nullopt;
            }
            const std::uint64_t end = dataOffset + chunkSize;
            if (wanted(id)) {
                RiffChunk chunk;
                std::copy_n(p, 4, chunk.id.begin());
                chunk.dataOffset = dataOffset;
                chunk.size = chunkSize;
                // Left at the end of the data, before any pad byte; the next call steps over that.
                pos_ = end;
                padPending_ = chunkSize % 2 != 0;
                return chunk;
            }
            std::uint64_t step = kRiffChunkHeaderBytes + std::uint64_t{chunkSize};
            if (chunkSize % 2 != 0) {
                if (end == size) {
                    ended_ = damaged_ = true;
                    return std::nullopt;
                }
                ++step;
            }
            pos += step;
            // The next header starts outside this view, so the outer loop fetches a new one there.
            if (step >= left) break;
            // The same chunk again and again: stepped over as one run.
            const auto header = headerWord<std::uint64_t>(p);
            p += step;
            left -= static_cast<std::size_t>(step);
            // An equal header means the same unwanted id and the same size, hence the same step: 5
            // bytes of data give 8 + 5 + 1 = 14 for each repeat.
            const std::size_t run = left >= sizeof header && headerWord<std::uint64_t>(p) == header
                                        ? repeatedHeaders(p, left, static_cast<std::size_t>(step), header) * static_cast<std::size_t>(step)
                                        : 0;
            p += run;
            left -= run;
            pos += run;
        }
        pos_ = pos;
    }
    ended_ = true;
    return std::nullopt;
}

bool walkRiffChunks(const ByteSource& riff, const std::function<bool(const RiffChunk&)>& visit) {
    std::optional<WindowedByteSource> local;
    // `local` is declared before the walk so that a window made in it outlives the walk's
    // reference. The empty list asks for every chunk.
    RiffChunkWalk walk(windowOver(riff, local), {});
    while (const auto chunk = walk.next()) {
        if (!visit(*chunk)) return true;
    }
    return !walk.damaged();
}

WebpExifTiff takeWebpExifTiff(const ByteSource& webp, const RiffChunk& chunk, std::uint64_t readWholeUpTo) {
    // Some writers put the JPEG APP1 header in front of the TIFF structure,
    // some do not.
    WebpExifTiff tiff;
    tiff.range = ByteRange{chunk.dataOffset, chunk.dataOffset + chunk.size};
    bool headed = false;
    if (chunk.size <= readWholeUpTo) {
        tiff.bytes = readBytesAt(webp, chunk.dataOffset, chunk.size);
        headed = startsWith(*tiff.bytes, kExifHeader);
        if (headed) tiff.bytes->erase(tiff.bytes->begin(), tiff.bytes->begin() + kExifHeader.size());
    } else {
        // Too large to read whole: just enough is read to recognise the header, and `bytes` stays
        // unset, leaving the caller with the range.
        std::array<std::uint8_t, kExifHeader.size()> header{};
        webp.readAt(chunk.dataOffset, header);
        headed = startsWith(header, kExifHeader);
    }
    // Moved in both cases, so the range matches `bytes` where those were read.
    if (headed) tiff.range.begin += kExifHeader.size();
    return tiff;
}

std::optional<WebpExifTiff> findWebpExifTiff(const ByteSource& webp, std::uint64_t readWholeUpTo) {
    // Only the first EXIF chunk counts, whatever it holds.
    std::optional<WindowedByteSource> local;
    const WindowedByteSource& file = windowOver(webp, local);
    WebpParts parts(file);
    const std::optional<RiffChunk>& chunk = parts.exifChunk();
    if (!chunk) return std::nullopt;
    return takeWebpExifTiff(file, *chunk, readWholeUpTo);
}

std::optional<std::vector<std::uint8_t>> readWebpExifTiff(const ByteSource& webp) {
    // A chunk's size is 32 bits, so this limit always takes the whole-read branch and `bytes` is
    // set.
    std::optional<WebpExifTiff> tiff = findWebpExifTiff(webp, UINT64_MAX);  // whole, whatever its size
    if (!tiff) return std::nullopt;
    return std::move(tiff->bytes);
}

// `found` must refer to one of the three members, since filling that slot is what ends the loop.
// Chunks met on the way are kept: asking for XMP first also records an EXIF chunk before it, and
// exifChunk() then answers without walking.
const std::optional<RiffChunk>& WebpParts::walkTo(const std::optional<RiffChunk>& found) {
    while (!found) {
        const std::optional<RiffChunk> chunk = walk_.next();
        if (!chunk) break;
        // Only the first chunk of each id counts.
        std::optional<RiffChunk>& slot = isRiffChunk(*chunk, "EXIF") ? exif_ : isRiffChunk(*chunk, "XMP ") ? xmp_ : c2pa_;
        if (!slot) slot = chunk;
    }
    return found;
}

}  // namespace viewer
