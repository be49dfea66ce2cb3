// PNG text chunks (tEXt, zTXt, iTXt): their headers are walked, their data
// read, nothing else of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "metadata/containers/embedded_text.h"
#include "metadata/containers/png_chunks.h"

namespace viewer {

// Text chunks read from one file.
inline constexpr std::size_t kMaxTextEntries = 128;

// Every text chunk in file order, keywords and texts decoded (compressed ones
// inflated). Raises std::runtime_error with the user-facing message for a file
// that is not a PNG, a cut chunk, a malformed text chunk or an exceeded limit.
// With `layout`, the walk also notes what the readers after it need.
std::vector<TextEntry> readPngTextChunks(const ByteSource& png, PngLayout* layout = nullptr);
inline std::vector<TextEntry> readPngTextChunks(std::span<const std::uint8_t> png) {
    return readPngTextChunks(MemoryByteSource(png));
}

// Inflates one zlib stream into at most 4 MiB and decodes it as UTF-8 (or
// ISO 8859-1 when it is not UTF-8).
std::u16string inflateText(std::span<const std::uint8_t> bytes);

}  // namespace viewer
