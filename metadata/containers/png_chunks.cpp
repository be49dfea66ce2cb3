/*
 * Walks the chunks of a PNG by their length and type fields, hands the wanted ones to a visitor
 * and steps over the rest without reading their data. Both public walks end in walkFrom, which
 * differs for them in where it starts and in whether damage throws or just ends the walk.
 * PngChunkFilter decides which chunks reach the visitor. notePngLayout builds up a PngLayout from
 * chunks passed to it one at a time, and needs them in file order, since it joins a chunk only to
 * the run noted last.
 */
#include "metadata/containers/png_chunks.h"

#include <algorithm>
#include <stdexcept>

#include "core/windowed_byte_source.h"
#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/header_runs.h"

namespace viewer {

namespace {

constexpr const char* kNotPngMessage = "PNGファイルとして読み取れません。";
constexpr const char* kTruncatedMessage = "PNGファイルの情報が途中で切れています。";
// Both sides of a comparison are loaded by headerWord, so the machine's byte order does not
// matter.
const std::uint32_t kImageDataWord = headerWord<std::uint32_t>(reinterpret_cast<const std::uint8_t*>("IDAT"));

}  // namespace

bool isPngChunk(const PngChunk& chunk, std::string_view type) { return bytesEqual(chunk.type, type); }

void notePngLayout(PngLayout& layout, const PngChunk& chunk) {
    // Bit 5 of the first type letter: clear (upper case) for a critical chunk.
    // An empty IDAT chunk adds nothing to the image data (its CRC goes
    // unchecked): left out, it neither splits a run nor costs the decoder a
    // chunk, however many of them a file holds.
    const bool noData = chunk.length == 0 && isPngChunk(chunk, "IDAT");
    if ((chunk.type[0] & 0x20) == 0 && layout.walkOnAt == 0 && !noData) {
        const std::uint64_t offset = chunk.dataOffset - kPngChunkHeaderBytes;
        const std::uint64_t length = kPngChunkFrameBytes + std::uint64_t{chunk.length};
        const bool imageData = isPngChunk(chunk, "IDAT");
        PngLayout::Critical* last = layout.critical.empty() ? nullptr : &layout.critical.back();
        // Only a chunk that starts where the last run ends, and is of the same kind, extends it.
        // An IDAT at offset 100 with 50 data bytes makes a run of 62; another at 162 joins it,
        // while an ancillary chunk in between starts a new run.
        if (last && last->imageData == imageData && last->offset + last->length == offset) {
            last->length += length;
        } else if (layout.critical.size() < PngLayout::kMaxCriticalRuns) {
            layout.critical.push_back({offset, length, imageData});
        } else {
            // The list is full: the first chunk without room is kept as a chunk start to walk on
            // from, and no later critical chunk is noted, so the runs have no unmarked gap after
            // them.
            layout.walkOnAt = offset;
        }
    }
    if (!layout.c2paStore && isPngChunk(chunk, "caBX")) layout.c2paStore = chunk;
}

PngChunkFilter PngChunkFilter::criticalAnd(std::initializer_list<std::string_view> ancillary) {
    PngChunkFilter filter;
    filter.every = false;
    for (const std::string_view type : ancillary) {
        // A type that is not four letters, or one past kMaxTypes, is dropped silently, and its
        // chunks are then not visited.
        if (type.size() != 4 || filter.count == kMaxTypes) continue;
        filter.types[filter.count++] = headerWord<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(type.data()));
    }
    return filter;
}

bool PngChunkFilter::wants(const std::uint8_t* type) const {
    // Bit 5 of the first type letter: clear (upper case) for a critical chunk.
    if (every || (type[0] & 0x20) == 0) return true;
    const auto word = headerWord<std::uint32_t>(type);
    for (std::size_t i = 0; i < count; ++i) {
        if (types[i] == word) return true;
    }
    return false;
}

namespace {

void walkFrom(const ByteSource& png, std::uint64_t pos, const std::function<bool(const PngChunk&)>& visit, PngDamage damage,
              const PngChunkFilter& filter) {
    const bool raise = damage == PngDamage::Raise;
    std::optional<WindowedByteSource> local;
    const WindowedByteSource& file = windowOver(png, local);
    const std::uint64_t size = file.size();
    if (raise) {
        std::array<std::uint8_t, kPngSignature.size()> signature{};
        if (size < signature.size()) throw std::runtime_error(kNotPngMessage);
        file.readAt(0, signature);
        if (signature != kPngSignature) throw std::runtime_error(kNotPngMessage);
    }
    // A file that ends right after its signature has no chunks and is no error, even with Raise.
    // The subtraction below also relies on pos not being past size.
    if (pos >= size) return;
    for (;;) {
        // Holds at the top of each round, so the length check below cannot wrap: with 20 bytes
        // left, a chunk may carry at most 8 bytes of data.
        if (size - pos < kPngChunkFrameBytes) {
            if (raise) throw std::runtime_error(kTruncatedMessage);
            return;
        }
        // Chunk after chunk where the window holds their headers.
        const std::span<const std::uint8_t> view = file.viewAt(pos, kPngChunkHeaderBytes);
        const std::uint8_t* p = view.data();
        std::size_t left = view.size();
        for (;;) {
            const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                         (std::uint32_t{p[2]} << 8) | p[3];
            // Four bytes of CRC must follow the data.
            if (length > size - pos - kPngChunkFrameBytes) {
                if (raise) throw std::runtime_error(kTruncatedMessage);
                return;
            }
            const std::uint64_t step = kPngChunkFrameBytes + std::uint64_t{length};
            if (filter.wants(p + 4) &&
                (filter.emptyImageData || length != 0 || headerWord<std::uint32_t>(p + 4) != kImageDataWord)) {
                PngChunk chunk;
                std::copy_n(p + 4, 4, chunk.type.begin());
                chunk.dataOffset = pos + kPngChunkHeaderBytes;
                chunk.length = length;
                pos += step;
                if (!visit(chunk)) return;
                // IEND is a critical type, so the filter lets it through and the walk ends here
                // whatever was asked for.
                if (isPngChunk(chunk, "IEND") || pos == size) return;
                break;  // the visit may have moved the window
            }
            pos += step;
            if (pos == size) return;
            if (step + kPngChunkHeaderBytes > left || size - pos < kPngChunkFrameBytes) break;
            // The same chunk again and again: stepped over as one run.
            const auto header = headerWord<std::uint64_t>(p);
            p += step;
            left -= static_cast<std::size_t>(step);
            const std::size_t run = left >= sizeof header && headerWord<std::uint64_t>(p) == header
                                        ? repeatedHeaders(p, left, static_cast<std::size_t>(step), header) * static_cast<std::size_t>(step)
                                        : 0;
            p += run;
            left -= run;
            pos += run;
            if (pos == size) return;
            if (left < kPngChunkHeaderBytes || size - pos < kPngChunkFrameBytes) break;
        }
    }
}

}  // namespace

void walkPngChunks(const ByteSource& png, const std::function<bool(const PngChunk&)>& visit, PngDamage damage,
                   const PngChunkFilter& filter) {
    walkFrom(png, kPngSignature.size(), visit, damage, filter);
}

// `from` must be the start of a chunk, as the signature is not checked here; damage ends the walk
// quietly.
void walkPngChunksFrom(const ByteSource& png, std::uint64_t from, const std::function<bool(const PngChunk&)>& visit,
                       const PngChunkFilter& filter) {
    walkFrom(png, from, visit, PngDamage::Stop, filter);
}

}  // namespace viewer
