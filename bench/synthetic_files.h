// The content of the synthetic files the benchmarks read: picture-like
// scanlines, WebUI infotexts, ComfyUI prompt graphs, and the EXIF, WebP and
// JPEG files around them. The containers are written with the test fixture
// writers (testing/fixture_writers.h). Everything is deterministic
// (seeded), so two runs measure the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fixture_writers.h"

namespace viewer::bench {

using fixtures::Bytes;

// xorshift64*: fast, seeded, good enough to defeat deflate.
struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next();
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    void fill(std::uint8_t* out, std::size_t n);
};

// Filtered scanlines (filter byte 0) of an 8-bit RGB image whose content
// compresses about as well as a generated picture: smooth gradients with a few
// bits of noise.
Bytes pictureScanlines(std::uint32_t width, std::uint32_t height, std::uint64_t seed);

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
