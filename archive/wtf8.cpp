/*
 * Converts between UTF-16 and a UTF-8 form that also carries unpaired surrogates, and counts code
 * points in that form. Decoding rejects nothing: bytes that do not form a sequence are passed
 * through one at a time.
 */
#include "archive/wtf8.h"

#include <cstdint>

#include "core/text.h"

namespace viewer {
namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string toWtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            // appendUtf8 writes a lone surrogate's three bytes like any other BMP value.
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string fromWtf8(std::string_view bytes) {
    std::u16string out;
    // Enough for any input, as a sequence never yields more units than it has bytes.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        // 0 marks a byte that cannot start a sequence: a continuation byte or one from 0xF8 up.
        std::size_t length = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
        bool whole = length != 0 && bytes.size() - i >= length;
        for (std::size_t k = 1; whole && k < length; ++k) whole = isContinuation(static_cast<unsigned char>(bytes[i + k]));
        // Only the first byte is consumed, so a sequence that starts right after a broken one is
        // still read.
        if (!whole) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::uint32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            // 0x1F600 leaves 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
            // give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

std::size_t codePointCount(std::string_view wtf8) {
    std::size_t n = 0;
    // A code point has exactly one byte that is not a continuation byte.
    for (char c : wtf8) n += !isContinuation(static_cast<unsigned char>(c));
    return n;
}

}  // namespace viewer
