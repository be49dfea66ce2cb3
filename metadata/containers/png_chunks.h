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
struct PngLayout {
    struct Critical {
        std::uint64_t offset = 0;  // of the chunk's header
        std::uint64_t length = 0;  // header, data and CRC
        bool imageData = false;    // an IDAT chunk
    };
    std::vector<Critical> critical;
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

    static PngChunkFilter everyChunk() { return {}; }
    static PngChunkFilter criticalAnd(std::initializer_list<std::string_view> ancillary);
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

}  // namespace viewer
