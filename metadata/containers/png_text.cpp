#include "metadata/containers/png_text.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include <zlib.h>

#include "core/text.h"
#include "core/units.h"
#include "core/work_meter.h"
#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/png_chunks.h"

namespace viewer {

namespace {

// A text chunk's data is copied (and, compressed, inflated) into the record, so
// its size, the number of entries (kMaxTextEntries) and the inflated size are
// capped; together they keep one file from taking more than a few times 4 MiB
// beyond its own size.
constexpr std::size_t kMaxTextChunkBytes = 4 * kMiB;
constexpr std::size_t kMaxInflatedBytes = 4 * kMiB;
constexpr std::size_t kMaxTotalTextUnits = kMaxTextUnits;
// The PNG standard allows keywords of 1 to 79 bytes; the terminator of a
// longest keyword sits at index 79.
constexpr std::size_t kMaxKeywordBytes = 79;

constexpr const char* kTextLimitMessage = "生成情報が読み取り上限を超えています。";
constexpr const char* kBadKeywordMessage = "PNGの情報名が不正です。";
constexpr const char* kBadCompressionMessage = "PNGの情報の圧縮方式に対応していません。";
constexpr const char* kBadITxtMessage = "PNGのテキスト情報が不正です。";
constexpr const char* kInflateMessage = "圧縮された生成情報が壊れているか、4MBの上限を超えています。";
constexpr const char* kTotalLimitMessage = "生成情報の合計が読み取り上限を超えています。";

enum class TextChunkKind { None, Text, Compressed, International };

TextChunkKind textChunkKind(std::span<const std::uint8_t, 4> type) {
    if (bytesEqual(type, "tEXt")) return TextChunkKind::Text;
    if (bytesEqual(type, "zTXt")) return TextChunkKind::Compressed;
    if (bytesEqual(type, "iTXt")) return TextChunkKind::International;
    return TextChunkKind::None;
}

// Consumes a NUL-terminated field (the terminator included); nothing when the
// cursor holds no NUL.
std::optional<std::span<const std::uint8_t>> readTerminated(ByteCursor& c) {
    const auto bytes = rest(c);
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    if (nul == bytes.end()) return std::nullopt;
    const auto field = bytes.first(static_cast<std::size_t>(nul - bytes.begin()));
    skip(c, field.size() + 1);
    return field;
}

// One output buffer serves every compressed chunk of a file: it is allocated on
// the first one and reused, so a file of many zTXt chunks costs 4 MiB once. It
// is not zero-filled: only the bytes zlib writes are read, and the pages it
// never reaches cost nothing (filling them was half of reading a small PNG).
using InflateBuffer = std::unique_ptr<std::uint8_t[]>;

// The stream is inflated in steps, each charged to the thread's work before
// the next is made, so a reader that has run past its share (core/work_meter.h)
// stops after one step instead of after 4 MiB.
constexpr std::size_t kInflateStepBytes = 256 * 1024;

std::u16string inflateInto(std::span<const std::uint8_t> stream, InflateBuffer& out) {
    if (!out) out = std::make_unique_for_overwrite<std::uint8_t[]>(kMaxInflatedBytes);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error(kInflateMessage);
    const std::unique_ptr<z_stream, int (*)(z_streamp)> ended(&z, inflateEnd);
    // A text chunk is at most 4 MiB, so its length fits zlib's uInt everywhere.
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    std::size_t produced = 0;
    for (;;) {
        const std::size_t step = std::min(kInflateStepBytes, kMaxInflatedBytes - produced);
        z.next_out = out.get() + produced;
        z.avail_out = static_cast<uInt>(step);
        const int result = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = step - z.avail_out;
        produced += made;
        // Each byte made here becomes a UTF-16 unit below: both are charged as it is made.
        if (made) chargeWork(made * (1 + sizeof(char16_t)));
        if (result == Z_STREAM_END) break;
        // Z_BUF_ERROR: the stream ended early or the text passes the ceiling;
        // zlib says so instead of returning Z_OK without progress.
        if (result != Z_OK) throw std::runtime_error(kInflateMessage);
    }
    return toWide(std::span<const std::uint8_t>(out.get(), produced));
}

std::u16string readITxtText(ByteCursor data, InflateBuffer& inflateBuffer) {
    const auto flag = readU8(data);
    const auto method = readU8(data);
    if (!flag || !method || *flag > 1 || *method != 0) throw std::runtime_error(kBadITxtMessage);
    // The language tag and translated keyword are not shown anywhere.
    if (!readTerminated(data) || !readTerminated(data)) throw std::runtime_error(kBadITxtMessage);
    if (*flag == 1) return inflateInto(rest(data), inflateBuffer);
    chargeWork(remaining(data) * sizeof(char16_t));
    return toWide(rest(data));
}

TextEntry readTextChunk(TextChunkKind kind, ByteCursor data, InflateBuffer& inflateBuffer) {
    // Only the first 80 bytes can hold a valid keyword terminator.
    const auto head = rest(data).first(std::min(remaining(data), kMaxKeywordBytes + 1));
    const auto nul = std::find(head.begin(), head.end(), std::uint8_t{0});
    if (nul == head.end() || nul == head.begin()) throw std::runtime_error(kBadKeywordMessage);
    const auto keyword = head.first(static_cast<std::size_t>(nul - head.begin()));
    skip(data, keyword.size() + 1);

    TextEntry entry;
    entry.name = toWide(keyword);
    switch (kind) {
    case TextChunkKind::Text:
        chargeWork(remaining(data) * sizeof(char16_t));
        entry.text = toWide(rest(data));
        break;
    case TextChunkKind::Compressed: {
        const auto method = readU8(data);
        if (!method || *method != 0) throw std::runtime_error(kBadCompressionMessage);
        entry.text = inflateInto(rest(data), inflateBuffer);
        break;
    }
    case TextChunkKind::International:
        entry.text = readITxtText(data, inflateBuffer);
        break;
    case TextChunkKind::None:
        break;
    }
    return entry;
}

}  // namespace

std::u16string inflateText(std::span<const std::uint8_t> bytes) {
    InflateBuffer buffer;
    return inflateInto(bytes, buffer);
}

std::vector<TextEntry> readPngTextChunks(const ByteSource& png, PngLayout* layout) {
    std::vector<TextEntry> entries;
    std::size_t totalUnits = 0;
    InflateBuffer inflateBuffer;
    walkPngChunks(png, [&](const PngChunk& chunk) {
        if (layout) notePngLayout(*layout, chunk);
        const TextChunkKind kind = textChunkKind(chunk.type);
        if (kind == TextChunkKind::None) return true;
        // The limits are checked on the header, before the data is read.
        if (chunk.length > kMaxTextChunkBytes || entries.size() >= kMaxTextEntries) {
            throw std::runtime_error(kTextLimitMessage);
        }
        chargeWork(chunk.length);
        const std::vector<std::uint8_t> data = readBytesAt(png, chunk.dataOffset, chunk.length);
        TextEntry entry = readTextChunk(kind, ByteCursor{data}, inflateBuffer);
        // The UTF-8 decoder sizes its output by the byte count; Japanese text
        // needs a third of that, and the record is kept while it is shown.
        if (entry.text.capacity() / 2 > entry.text.size()) entry.text.shrink_to_fit();
        totalUnits += entry.text.size();
        if (totalUnits > kMaxTotalTextUnits) throw std::runtime_error(kTotalLimitMessage);
        entries.push_back(std::move(entry));
        return true;
    }, PngDamage::Raise, PngChunkFilter::criticalAnd({"tEXt", "zTXt", "iTXt", "caBX"}).withoutEmptyImageData());
    return entries;
}

}  // namespace viewer
