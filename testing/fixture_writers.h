// Small writers that build PNG, WebP (RIFF), TIFF/EXIF and JPEG files in memory,
// so each test shows the exact bytes of the case it checks. The benchmarks
// write their larger files with the same pieces.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/containers/exif_user_comment.h"

namespace viewer::fixtures {

using Bytes = std::vector<std::uint8_t>;

enum class Order { Little, Big };

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline void append(Bytes& out, const Bytes& more) {
    const std::size_t at = out.size();
    out.resize(at + more.size());
    std::copy(more.begin(), more.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

inline void appendU16(Bytes& out, std::uint16_t v, Order order) {
    if (order == Order::Big) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    } else {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
}

inline void appendU32(Bytes& out, std::uint32_t v, Order order) {
    if (order == Order::Big) {
        appendU16(out, static_cast<std::uint16_t>(v >> 16), order);
        appendU16(out, static_cast<std::uint16_t>(v), order);
    } else {
        appendU16(out, static_cast<std::uint16_t>(v), order);
        appendU16(out, static_cast<std::uint16_t>(v >> 16), order);
    }
}

inline Bytes repeated(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

// ---- zlib ----

inline Bytes zlibCompress(const Bytes& data, int level = Z_BEST_COMPRESSION) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        throw std::logic_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

// ---- PNG ----

inline Bytes pngSignature() { return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; }

// Length, type, data and a correct CRC over type and data.
inline Bytes pngChunk(std::string_view type, const Bytes& data) {
    Bytes out;
    appendU32(out, static_cast<std::uint32_t>(data.size()), Order::Big);
    const Bytes typeBytes = bytesOf(type);
    append(out, typeBytes);
    append(out, data);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, typeBytes.data(), static_cast<uInt>(typeBytes.size()));
    // An empty vector's data() may be null, and crc32 given null restarts
    // the sum: IEND would get 0 instead of AE426082.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    appendU32(out, static_cast<std::uint32_t>(crc), Order::Big);
    return out;
}

// Colour type 0 is greyscale, 2 RGB, 6 RGBA; deflate, adaptive filtering, no interlace.
inline Bytes pngIhdr(std::uint32_t width = 1, std::uint32_t height = 1, std::uint8_t bitDepth = 8,
                     std::uint8_t colourType = 0) {
    Bytes data;
    appendU32(data, width, Order::Big);
    appendU32(data, height, Order::Big);
    append(data, {bitDepth, colourType, 0, 0, 0});
    return pngChunk("IHDR", data);
}

// One greyscale pixel: filter byte 0, value 0.
inline Bytes pngIdat() { return pngChunk("IDAT", zlibCompress({0, 0})); }
inline Bytes pngIend() { return pngChunk("IEND", {}); }

// A zlib stream split into IDAT chunks of `chunkSize` bytes, as encoders write it.
inline Bytes idatChunks(const Bytes& stream, std::size_t chunkSize) {
    Bytes out;
    for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
        const auto from = stream.begin() + static_cast<std::ptrdiff_t>(at);
        append(out, pngChunk("IDAT", Bytes(from, from + static_cast<std::ptrdiff_t>(std::min(chunkSize, stream.size() - at)))));
    }
    return out;
}

inline Bytes tEXt(std::string_view keyword, std::string_view text) {
    return pngChunk("tEXt", concat({bytesOf(keyword), {0}, bytesOf(text)}));
}

inline Bytes zTXtStream(std::string_view keyword, const Bytes& stream) {
    return pngChunk("zTXt", concat({bytesOf(keyword), {0, 0}, stream}));
}

inline Bytes zTXt(std::string_view keyword, std::string_view text) {
    return zTXtStream(keyword, zlibCompress(bytesOf(text)));
}

inline Bytes iTXt(std::string_view keyword, std::string_view text, bool compressed = false,
                  std::string_view language = "", std::string_view translated = "") {
    const Bytes body = compressed ? zlibCompress(bytesOf(text)) : bytesOf(text);
    return pngChunk("iTXt", concat({bytesOf(keyword), {0, static_cast<std::uint8_t>(compressed ? 1 : 0), 0},
                                    bytesOf(language), {0}, bytesOf(translated), {0}, body}));
}

// Signature, IHDR, the given chunks in order, IDAT and IEND.
inline Bytes pngWithChunks(std::initializer_list<Bytes> chunks) {
    Bytes out = concat({pngSignature(), pngIhdr()});
    for (const Bytes& chunk : chunks) append(out, chunk);
    append(out, pngIdat());
    append(out, pngIend());
    return out;
}

// ---- RIFF / WebP ----

// Identifier, little-endian size, data and the pad byte of an odd size.
inline Bytes riffChunk(std::string_view id, const Bytes& data) {
    Bytes out = bytesOf(id);
    appendU32(out, static_cast<std::uint32_t>(data.size()), Order::Little);
    append(out, data);
    if (data.size() % 2 != 0) out.push_back(0);
    return out;
}

// "RIFF", size, "WEBP" and the chunks.
inline Bytes webpFile(const std::vector<Bytes>& chunks) {
    Bytes body = bytesOf("WEBP");
    for (const Bytes& chunk : chunks) append(body, chunk);
    Bytes out = bytesOf("RIFF");
    appendU32(out, static_cast<std::uint32_t>(body.size()), Order::Little);
    append(out, body);
    return out;
}

// ---- TIFF / EXIF ----

struct IfdField {
    std::uint16_t tag;
    std::uint16_t type;  // 2 ASCII, 4 LONG, 7 UNDEFINED
    std::uint32_t count;
    Bytes value;  // up to 4 bytes are stored in the entry itself
};

inline IfdField undefinedField(std::uint16_t tag, const Bytes& value) {
    return {tag, 7, static_cast<std::uint32_t>(value.size()), value};
}

// Header, IFD0 (its fields plus an Exif IFD pointer when exifFields is not
// empty), the Exif IFD, then the out-of-line values in field order.
inline Bytes tiffFile(Order order, const std::vector<IfdField>& ifd0Fields, const std::vector<IfdField>& exifFields) {
    constexpr std::uint16_t kExifPointer = 34665;
    std::vector<IfdField> ifd0 = ifd0Fields;
    if (!exifFields.empty()) ifd0.push_back({kExifPointer, 4, 1, {0, 0, 0, 0}});
    auto ifdSize = [](const std::vector<IfdField>& f) { return 2 + 12 * f.size() + 4; };
    const std::uint32_t ifd0Offset = 8;
    const std::uint32_t exifOffset = ifd0Offset + static_cast<std::uint32_t>(ifdSize(ifd0));
    std::uint32_t dataOffset = exifOffset + static_cast<std::uint32_t>(exifFields.empty() ? 0 : ifdSize(exifFields));

    Bytes out = bytesOf(order == Order::Little ? "II" : "MM");
    appendU16(out, 42, order);
    appendU32(out, ifd0Offset, order);
    Bytes data;
    auto writeIfd = [&](const std::vector<IfdField>& fields) {
        appendU16(out, static_cast<std::uint16_t>(fields.size()), order);
        for (const IfdField& f : fields) {
            appendU16(out, f.tag, order);
            appendU16(out, f.type, order);
            appendU32(out, f.count, order);
            if (f.tag == kExifPointer && f.type == 4) {
                appendU32(out, exifOffset, order);
            } else if (f.value.size() <= 4) {
                Bytes inlineValue = f.value;
                inlineValue.resize(4, 0);
                append(out, inlineValue);
            } else {
                appendU32(out, dataOffset + static_cast<std::uint32_t>(data.size()), order);
                append(data, f.value);
            }
        }
        appendU32(out, 0, order);  // no next IFD
    };
    writeIfd(ifd0);
    if (!exifFields.empty()) writeIfd(exifFields);
    append(out, data);
    return out;
}

inline constexpr std::uint16_t kUserCommentTag = 37510;

// A TIFF structure whose Exif IFD holds the UserComment bytes (after an
// ExifVersion field, as cameras write it).
inline Bytes tiffWithUserComment(Order order, const Bytes& comment) {
    return tiffFile(order, {{0x0131, 2, 4, bytesOf("gen")}},  // Software
                    {{0x9000, 7, 4, bytesOf("0231")}, undefinedField(kUserCommentTag, comment)});
}

inline Bytes utf16(std::u16string_view text, Order order) {
    Bytes out;
    for (char16_t c : text) appendU16(out, static_cast<std::uint16_t>(c), order);
    return out;
}

inline Bytes unicodeComment(std::u16string_view text, Order order) {
    return concat({bytesOf(std::string_view("UNICODE\0", 8)), utf16(text, order)});
}

inline Bytes asciiComment(std::string_view text) {
    return concat({bytesOf(std::string_view("ASCII\0\0\0", 8)), bytesOf(text)});
}

inline Bytes exifHeader() { return bytesOf(kExifHeader); }

// ---- JPEG ----

// An 8x8 greyscale baseline JPEG that every decoder accepts: all-ones
// quantisation, one-code Huffman tables, and a single block whose DC
// difference and AC end-of-block are both the 1-bit code 0.
inline Bytes jpegImageSegments() {
    Bytes out;
    // DQT: table 0, 8-bit precision, 64 ones.
    append(out, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    append(out, repeated(64, 1));
    // SOF0: 8-bit, 8x8, one component (id 1, sampling 1x1, table 0).
    append(out, {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
    // DHT: DC table 0 and AC table 0, each one code of length 1 for symbol 0.
    for (std::uint8_t tableClass : {std::uint8_t{0x00}, std::uint8_t{0x10}}) {
        append(out, {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
        append(out, repeated(15, 0));
        out.push_back(0x00);
    }
    // SOS: one component with tables 0/0, full spectral range.
    append(out, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    // Entropy-coded data: bits 0 (DC) and 0 (EOB), padded with ones.
    out.push_back(0x3F);
    append(out, {0xFF, 0xD9});
    return out;
}

inline Bytes jpegSegment(std::uint8_t marker, const Bytes& payload) {
    Bytes out = {0xFF, marker};
    appendU16(out, static_cast<std::uint16_t>(payload.size() + 2), Order::Big);
    append(out, payload);
    return out;
}

inline Bytes jpegApp1Exif(const Bytes& tiff) { return jpegSegment(0xE1, concat({exifHeader(), tiff})); }

inline Bytes jfifApp0() { return jpegSegment(0xE0, concat({bytesOf(std::string_view("JFIF\0", 5)), {1, 1, 0, 0, 1, 0, 1, 0, 0}})); }

// SOI, the given segments, then the image.
inline Bytes jpegFile(std::initializer_list<Bytes> segments) {
    Bytes out = {0xFF, 0xD8};
    for (const Bytes& segment : segments) append(out, segment);
    append(out, jpegImageSegments());
    return out;
}

}  // namespace viewer::fixtures
