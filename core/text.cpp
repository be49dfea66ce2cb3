#include "core/text.h"

#include <stdexcept>

namespace viewer {

namespace {

// Length of the sequence introduced by a lead byte, or 0 for a byte that
// cannot start one (continuation bytes, C0/C1 overlong leads, F5..FF).
int sequenceLength(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool isContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool decodeUtf8Strict(std::span<const std::uint8_t> bytes, std::u16string& out) {
    // UTF-16 never needs more code units than UTF-8 has bytes, so the output is
    // sized once and written through a pointer: push_back per unit made this the
    // most expensive step of reading a 4 MiB text chunk.
    const std::size_t n = bytes.size();
    out.resize(n);
    const std::uint8_t* const src = bytes.data();
    char16_t* const dst = out.data();
    std::size_t i = 0;
    std::size_t k = 0;
    while (i < n) {
        if (src[i] < 0x80) {
            // ASCII runs dominate generation texts; this loop vectorises.
            std::size_t end = i;
            while (end < n && src[end] < 0x80) ++end;
            for (; i < end; ++i, ++k) dst[k] = static_cast<char16_t>(src[i]);
            continue;
        }
        const std::uint8_t lead = src[i];
        const int len = sequenceLength(lead);
        if (len == 0 || static_cast<std::size_t>(len) > n - i) return false;
        std::uint32_t cp = 0;
        const std::uint8_t b1 = src[i + 1];
        if (!isContinuation(b1)) return false;
        if (len == 2) {
            cp = ((lead & 0x1Fu) << 6) | (b1 & 0x3Fu);
        } else if (len == 3) {
            const std::uint8_t b2 = src[i + 2];
            if (!isContinuation(b2)) return false;
            // E0 must be followed by A0..BF (no overlong), ED by 80..9F (no surrogates).
            if (lead == 0xE0 && b1 < 0xA0) return false;
            if (lead == 0xED && b1 > 0x9F) return false;
            cp = ((lead & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        } else {
            const std::uint8_t b2 = src[i + 2];
            const std::uint8_t b3 = src[i + 3];
            if (!isContinuation(b2) || !isContinuation(b3)) return false;
            // F0 must be followed by 90..BF (no overlong), F4 by 80..8F (<= U+10FFFF).
            if (lead == 0xF0 && b1 < 0x90) return false;
            if (lead == 0xF4 && b1 > 0x8F) return false;
            cp = ((lead & 0x07u) << 18) | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            dst[k++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            dst[k++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            dst[k++] = static_cast<char16_t>(cp);
        }
        i += static_cast<std::size_t>(len);
    }
    out.resize(k);
    return true;
}

std::u16string toWide(std::span<const std::uint8_t> bytes) {
    std::u16string out;
    if (bytes.empty()) return out;
    if (decodeUtf8Strict(bytes, out)) return out;
    // Not UTF-8: the whole string is read as ISO 8859-1, never just the bad part,
    // so the user sees one consistent reading of the bytes.
    out.assign(bytes.begin(), bytes.end());
    return out;
}

std::u16string toWide(std::string_view bytes) {
    return toWide(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    out.reserve(text.size() + text.size() / 2);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                throw std::runtime_error(kInvalidTextForSaveMessage);
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            throw std::runtime_error(kInvalidTextForSaveMessage);
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::u16string trimWhitespace(std::u16string_view text) {
    std::size_t first = 0;
    while (first < text.size() && isAsciiWhitespace(text[first])) ++first;
    if (first == text.size()) return {};
    std::size_t last = text.size();
    while (last > first && isAsciiWhitespace(text[last - 1])) --last;
    return std::u16string(text.substr(first, last - first));
}

}  // namespace viewer
