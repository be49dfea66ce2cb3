// "Stealth" PNG information: some WebUI extensions and NovelAI hide the
// generation text in the least significant bits of the pixels, where it
// survives the loss of the text chunks. The bits are read column by column
// (x outer, y inner), most significant bit first, from the alpha values
// (one bit per pixel) or from R, G and B (three bits per pixel, in that
// order): a 15-byte signature, a 32-bit big-endian count of payload bits, and
// the payload, gzip-compressed when the signature ends in "comp".
//
//   alpha: "stealth_pnginfo" (UTF-8)   "stealth_pngcomp" (gzip)
//   RGB:   "stealth_rgbinfo" (UTF-8)   "stealth_rgbcomp" (gzip)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "metadata/containers/embedded_text.h"
#include "metadata/containers/png_chunks.h"

namespace viewer {

inline constexpr std::size_t kStealthSignatureBytes = 15;
inline constexpr std::size_t kStealthHeaderBits = (kStealthSignatureBytes + 4) * 8;
// The payload, compressed or not, and its inflated form are texts like any
// other embedded text and share their ceiling.
inline constexpr std::size_t kMaxStealthPayloadBytes = kMaxTextUnits;
inline constexpr std::size_t kMaxStealthInflatedBytes = kMaxTextUnits;

struct StealthPayload {
    bool compressed = false;
    std::vector<std::uint8_t> bytes;
};

// Collects the hidden bits of an image fed row by row, top to bottom. Since a
// column spans every row, it keeps all bits of the first rows until the bit
// count is known (at most 152 rows x width x 3 bits) and then only the columns
// the payload reaches, as packed bytes of the signature, count and payload.
class StealthCollector {
public:
    // channels: 4 for RGBA (alpha first, then RGB), 3 for RGB; 8 bits each.
    StealthCollector(std::uint32_t width, std::uint32_t height, int channels);

    // Row y (each row once, in order). False once more rows cannot change the
    // outcome: the signature is absent, the count is refused, or the payload is complete.
    // Only the pixels of the leading `columns` columns are looked at (those
    // after them count as holding no bits): a caller that knows the outcome
    // depends on no column beyond them need not decode the rest of the row.
    bool addRow(std::uint32_t y, const std::uint8_t* row, std::uint32_t columns = kAllColumns);
    static constexpr std::uint32_t kAllColumns = 0xFFFFFFFFu;

    // The payload once every bit of it has been read.
    std::optional<StealthPayload> payload();

    // The leading columns that hold the signature and bit count of every form
    // still possible: whether anything is hidden, and how much, is settled by
    // these columns alone.
    std::uint32_t headerColumns() const;

    // The leading columns the outcome depends on, once every form still
    // possible has read its bit count (its payload's columns, which include
    // its header's); 0 once no form is possible; none while a count is unread.
    std::optional<std::uint32_t> columnsNeeded() const;

private:
    struct Mode {
        int bitsPerPixel = 1;
        int firstChannel = 0;
        bool alive = true;
        bool compressed = false;
        std::uint32_t signatureRows = 0;  // rows that hold the signature bits
        std::uint32_t headerRows = 0;     // rows that hold the signature and the count
        std::vector<std::uint8_t> early;  // packed bits of every column of the header rows
        std::uint64_t totalBits = 0;      // header and payload, once the count is known
        std::uint32_t columns = 0;        // columns the payload reaches
        std::vector<std::uint8_t> stream;  // packed header and payload bits
        std::uint32_t lastRow = 0;        // the row that completes the stream
        bool complete = false;
    };

    void addEarlyRow(Mode& m, std::uint32_t y, const std::uint8_t* row, std::uint32_t columns) const;
    bool earlyBit(const Mode& m, std::uint64_t index) const;
    void checkSignature(Mode& m) const;
    void checkSignaturePrefix(Mode& m, std::uint32_t y) const;
    void readCount(Mode& m) const;
    void addStreamRow(Mode& m, std::uint32_t y, const std::uint8_t* row, std::uint32_t columns) const;

    std::uint32_t width_;
    std::uint32_t height_;
    int channels_;
    std::vector<Mode> modes_;
};

// The hidden payload of an 8-bit RGB or RGBA, non-interlaced PNG, decoded
// with libspng within the display decoder's limits (each
// side at most 32768, at most 256 MiB of RGBA pixels). Only the critical
// chunks reach the decoder. Decoding stops at the rows of the first column
// when there is no signature, and only the image data decoded is read. Never
// fails for content: anything undecodable gives none; a file that fails a
// read raises the read-failure message.
//
// Once the first rows still fit a signature, and the image data inflates to
// at most kMaxWholeInflateBytes, the whole zlib stream is inflated at once
// (libdeflate) and, once the bit count is known, only the columns the payload
// reaches are unfiltered; a stream libdeflate does not take whole (damaged, cut short,
// longer than the picture) goes on row by row through libspng, so the result
// is the same either way. `inflate` chooses row by row throughout, for tests
// and benchmarks that compare the two.
enum class StealthInflate { WholeWhereItFits, RowByRow };
inline constexpr std::uint64_t kMaxWholeInflateBytes = 32 * kMiB;
// With `layout` (the text reader's walk), the file is not walked again.
std::optional<StealthPayload> readStealthPayload(const ByteSource& png,
                                                 StealthInflate inflate = StealthInflate::WholeWhereItFits,
                                                 const PngLayout* layout = nullptr);
inline std::optional<StealthPayload> readStealthPayload(std::span<const std::uint8_t> png,
                                                        StealthInflate inflate = StealthInflate::WholeWhereItFits) {
    return readStealthPayload(MemoryByteSource(png), inflate);
}

// The payload as text: inflated when compressed (at most 4 MiB), then UTF-8.
std::optional<std::u16string> readStealthText(const ByteSource& png, const PngLayout* layout = nullptr);
inline std::optional<std::u16string> readStealthText(std::span<const std::uint8_t> png) {
    return readStealthText(MemoryByteSource(png));
}

}  // namespace viewer
