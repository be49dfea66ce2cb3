// The chunk structure of a PNG file, walked by its 8-byte chunk headers: the
// data of a chunk is read only by a reader that wants it, so image data is
// skipped, never read. The text reader (png_text.h) is one visitor of this
// walk; a reader of another chunk kind is another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/byte_source.h"

namespace viewer {

inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Length and type before each chunk's data, its CRC after.
inline constexpr std::size_t kPngChunkHeaderBytes = 8;
inline constexpr std::size_t kPngChunkFrameBytes = 12;

struct PngChunk {
    std::array<std::uint8_t, 4> type{};
    std::uint64_t dataOffset = 0;  // from the start of the file
    std::uint32_t length = 0;      // of the data, without the CRC
};

bool isPngChunk(const PngChunk& chunk, std::string_view type);

// What the text reader's walk saw beyond the texts, for the readers after it,
// so that a PNG is walked once: the critical chunks in file order (all the
// decoder of hidden bits is given) and the first caBX chunk (a C2PA store).
// Critical chunks that follow one another in the file are noted as one run of
// bytes, so a picture's IDAT chunks take one entry however many they are;
// empty IDAT chunks are not noted. A
// file that makes more runs than kMaxCriticalRuns (chunks of other kinds
// between its IDATs, which PNG forbids) has the rest noted only by where it
// starts: a reader that gets there walks on from `walkOnAt`.
struct PngLayout {
    // A real picture makes a handful of runs (IHDR, PLTE, the IDATs, IEND);
    // the bound keeps a crafted file of countless chunks from costing memory
    // by their number.
    static constexpr std::size_t kMaxCriticalRuns = 1024;
    struct Critical {
        std::uint64_t offset = 0;  // of the first chunk's header
        std::uint64_t length = 0;  // the chunks' headers, data and CRCs
        bool imageData = false;    // IDAT chunks only
    };
    std::vector<Critical> critical;
    std::uint64_t walkOnAt = 0;  // the header of the first critical chunk not noted; 0 when all are
    std::optional<PngChunk> c2paStore;
};

// Adds `chunk` to the layout it belongs in.
void notePngLayout(PngLayout& layout, const PngChunk& chunk);
// What the walk does where the file does not hold what it promises.
enum class PngDamage {
    Raise,  // the PNG reader's messages for a missing signature or a cut chunk
    Stop,   // the walk ends there; the signature is not looked at
};

// The chunks a walk visits: every chunk, or every critical chunk and the
// ancillary ones of the types given. The others are stepped over where
// their headers lie in the window, without a visit.
struct PngChunkFilter {
    static constexpr std::size_t kMaxTypes = 4;
    bool every = true;
    std::array<std::uint32_t, kMaxTypes> types{};  // the 4 type bytes as one word
    std::size_t count = 0;

    bool emptyImageData = true;  // IDAT chunks without data are visited too

    static PngChunkFilter everyChunk() { return {}; }
    static PngChunkFilter criticalAnd(std::initializer_list<std::string_view> ancillary);
    // The same, with empty IDAT chunks stepped over like unwanted ones: they
    // hold nothing for a reader, and a file may hold millions of them.
    PngChunkFilter withoutEmptyImageData() const {
        PngChunkFilter filter = *this;
        filter.emptyImageData = false;
        return filter;
    }
    bool wants(const std::uint8_t* type) const;
};

// Calls `visit` for each chunk in file order until it returns false, after
// IEND, or at the end of the file. A chunk is visited only once all of it
// (data and CRC) lies within the file; CRCs are never checked. With Raise, a
// file without the PNG signature or with a chunk cut short, or fewer than 12
// bytes left after a chunk, raises std::runtime_error with the PNG reader's
// message; the text reader walks so. The readers that run after it (the bits
// in the pixels, a C2PA store) walk with Stop. Headers are parsed from the
// window's buffer (the source's own when it is a WindowedByteSource).
void walkPngChunks(const ByteSource& png, const std::function<bool(const PngChunk&)>& visit,
                   PngDamage damage = PngDamage::Raise, const PngChunkFilter& filter = PngChunkFilter::everyChunk());

// The same walk with Stop, begun at the chunk header at `from` (one a walk
// met before) rather than after the signature.
void walkPngChunksFrom(const ByteSource& png, std::uint64_t from, const std::function<bool(const PngChunk&)>& visit,
                       const PngChunkFilter& filter = PngChunkFilter::everyChunk());

}  // namespace viewer
