// Writers of the synthetic files the benchmarks read: PNG chunks, a RIFF/WebP
// container with EXIF, a JPEG with an APP1 EXIF segment, WebUI infotexts and
// ComfyUI prompt graphs. Everything is deterministic (seeded), so two runs
// measure the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace viewer::bench {

using Bytes = std::vector<std::uint8_t>;

// xorshift64*: fast, seeded, good enough to defeat deflate.
struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next();
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    void fill(std::uint8_t* out, std::size_t n);
};

void appendPngSignature(Bytes& out);
// One chunk: length, type, data, CRC-32 over type and data.
void appendPngChunk(Bytes& out, std::string_view type, const std::uint8_t* data, std::size_t size);
void appendPngChunk(Bytes& out, std::string_view type, std::string_view data);
void appendIhdr(Bytes& out, std::uint32_t width, std::uint32_t height, std::uint8_t colorType);
void appendTextChunk(Bytes& out, std::string_view keyword, std::string_view text);
void appendZtxtChunk(Bytes& out, std::string_view keyword, std::string_view text);
// Splits a zlib stream into IDAT chunks of `chunkSize` bytes, as encoders do.
void appendIdatChunks(Bytes& out, const Bytes& zlibStream, std::size_t chunkSize);

// Filtered scanlines (filter byte 0) of an 8-bit RGB image whose content
// compresses about as well as a generated picture: smooth gradients with a few
// bits of noise.
Bytes pictureScanlines(std::uint32_t width, std::uint32_t height, std::uint64_t seed);
Bytes zlibCompress(const Bytes& raw, int level);

// A WebUI infotext of the usual shape: prompt, "Negative prompt:", settings line.
std::string webUiParameters();
// A ComfyUI "prompt" graph as json.dumps writes it (", " and ": " separators,
// non-ASCII as \u escapes), grown by adding nodes until it reaches about
// `targetBytes` bytes without exceeding it.
std::string comfyPromptGraph(std::size_t targetBytes);

// EXIF (TIFF) block with IFD0 -> Exif IFD -> UserComment ("UNICODE\0" + UTF-16BE
// of `text`, as piexif writes it), big-endian.
Bytes exifWithUserComment(std::u16string_view text);
// RIFF "WEBP" file: VP8X, the given VP8 chunk data, then an EXIF chunk.
Bytes webpContainer(const Bytes& vp8Data, std::uint32_t width, std::uint32_t height, const Bytes& exif);
// JPEG: SOI, APP0 JFIF, APP1 "Exif\0\0" + exif, tables, SOF0, SOS and
// `scanBytes` bytes of entropy-coded-looking data (0xFF stuffed), EOI.
Bytes jpegWithExif(const Bytes& exif, std::uint32_t width, std::uint32_t height, std::size_t scanBytes,
                   std::uint64_t seed);

std::u16string asciiToUtf16(std::string_view text);
void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, std::string_view text);

}  // namespace viewer::bench
