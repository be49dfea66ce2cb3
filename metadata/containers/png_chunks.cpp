#include "metadata/containers/png_chunks.h"

#include <algorithm>
#include <stdexcept>

#include "metadata/containers/byte_cursor.h"

namespace viewer {

namespace {

constexpr const char* kNotPngMessage = "PNGファイルとして読み取れません。";
constexpr const char* kTruncatedMessage = "PNGファイルの情報が途中で切れています。";

}  // namespace

bool isPngChunk(const PngChunk& chunk, std::string_view type) { return bytesEqual(chunk.type, type); }

void notePngLayout(PngLayout& layout, const PngChunk& chunk) {
    // Bit 5 of the first type letter: clear (upper case) for a critical chunk.
    if ((chunk.type[0] & 0x20) == 0) {
        layout.critical.push_back({chunk.dataOffset - kPngChunkHeaderBytes, kPngChunkFrameBytes + std::uint64_t{chunk.length},
                                   isPngChunk(chunk, "IDAT")});
    }
    if (!layout.c2paStore && isPngChunk(chunk, "caBX")) layout.c2paStore = chunk;
}

void walkPngChunks(const ByteSource& png, const std::function<bool(const PngChunk&)>& visit, PngDamage damage) {
    const bool raise = damage == PngDamage::Raise;
    const std::uint64_t size = png.size();
    if (raise) {
        std::array<std::uint8_t, kPngSignature.size()> signature{};
        if (size < signature.size()) throw std::runtime_error(kNotPngMessage);
        png.readAt(0, signature);
        if (signature != kPngSignature) throw std::runtime_error(kNotPngMessage);
    }
    std::uint64_t pos = kPngSignature.size();
    if (pos >= size) return;
    for (;;) {
        if (size - pos < kPngChunkFrameBytes) {
            if (raise) throw std::runtime_error(kTruncatedMessage);
            return;
        }
        std::array<std::uint8_t, kPngChunkHeaderBytes> header{};
        png.readAt(pos, header);
        ByteCursor fields{header};
        PngChunk chunk;
        chunk.length = *readU32Be(fields);
        std::copy_n(header.begin() + 4, 4, chunk.type.begin());
        // Four bytes of CRC must follow the data.
        if (chunk.length > size - pos - kPngChunkFrameBytes) {
            if (raise) throw std::runtime_error(kTruncatedMessage);
            return;
        }
        chunk.dataOffset = pos + kPngChunkHeaderBytes;
        pos = chunk.dataOffset + chunk.length + 4;
        if (!visit(chunk)) return;
        if (isPngChunk(chunk, "IEND") || pos == size) return;
    }
}

}  // namespace viewer
