// PNGs whose pixels hide a text in their least significant bits, as WebUI's
// stealth extension and NovelAI write them: bits column by column (x outer,
// y inner), most significant bit first, in the alpha values or in R, G, B.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "testing/fixture_writers.h"

namespace viewer::fixtures {

enum class StealthForm { Alpha, Rgb };

// A picture of smooth colours, alpha opaque (so every alpha bit is 1).
inline Bytes stealthPicture(std::uint32_t width, std::uint32_t height, int channels) {
    Bytes pixels(static_cast<std::size_t>(width) * height * static_cast<std::size_t>(channels));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * static_cast<std::size_t>(channels)];
            p[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = static_cast<std::uint8_t>((x + y) / 4);
            if (channels == 4) p[3] = 255;
        }
    }
    return pixels;
}

// Signature, 32-bit big-endian count of payload bits, payload.
inline Bytes stealthStream(std::string_view signature, const Bytes& payload, std::uint32_t bitCount) {
    Bytes out = bytesOf(signature);
    appendU32(out, bitCount, Order::Big);
    append(out, payload);
    return out;
}

inline Bytes stealthStream(std::string_view signature, const Bytes& payload) {
    return stealthStream(signature, payload, static_cast<std::uint32_t>(payload.size() * 8));
}

// Writes the stream's bits into the pixels' least significant bits.
inline void hideBits(Bytes& pixels, std::uint32_t width, std::uint32_t height, int channels, StealthForm form,
                     const Bytes& stream) {
    const std::uint64_t perPixel = form == StealthForm::Alpha ? 1 : 3;
    const std::uint64_t bits = stream.size() * 8ull;
    if (bits > std::uint64_t{width} * height * perPixel) throw std::logic_error("stream larger than the picture");
    for (std::uint64_t i = 0; i < bits; ++i) {
        const int bit = (stream[i / 8] >> (7 - i % 8)) & 1;
        const std::uint64_t pixel = i / perPixel;
        const std::uint64_t x = pixel / height, y = pixel % height;
        const std::uint64_t channel = form == StealthForm::Alpha ? 3 : i % perPixel;
        std::uint8_t& v = pixels[(y * width + x) * static_cast<std::uint64_t>(channels) + channel];
        v = static_cast<std::uint8_t>((v & 0xFE) | bit);
    }
}

// An 8-bit RGB (3 channels) or RGBA (4) PNG of the pixels: rows with filter
// type 0, deflated at `level`, in IDAT chunks of 64 KiB; `before` chunks go
// between IHDR and the image data.
inline Bytes rgbPng(const Bytes& pixels, std::uint32_t width, std::uint32_t height, int channels, int level = 6,
                    std::initializer_list<Bytes> before = {}) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    Bytes raw;
    raw.reserve((rowBytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    Bytes out = concat({pngSignature(), pngIhdr(width, height, 8, channels == 4 ? 6 : 2)});
    for (const Bytes& chunk : before) append(out, chunk);
    append(out, idatChunks(zlibCompress(raw, level), 65536));
    append(out, pngIend());
    return out;
}

// One gzip member, as Python's gzip.compress writes it.
inline Bytes gzipCompress(const Bytes& data, int level = Z_BEST_COMPRESSION) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::logic_error("deflateInit2 failed");
    }
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::logic_error("gzip deflate failed");
    out.resize(out.size() - z.avail_out);
    return out;
}

// A picture of the given size and form holding the stream.
inline Bytes stealthPng(std::uint32_t width, std::uint32_t height, int channels, StealthForm form, const Bytes& stream,
                        std::initializer_list<Bytes> before = {}) {
    Bytes pixels = stealthPicture(width, height, channels);
    hideBits(pixels, width, height, channels, form, stream);
    return rgbPng(pixels, width, height, channels, 6, before);
}

}  // namespace viewer::fixtures
