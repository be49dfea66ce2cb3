// A read position inside a byte span, the only way the format readers touch file
// bytes. Every read compares the request with what remains (n > remaining), so
// a length taken from the file can neither overflow nor move past the end, and
// a chunk read through its own child cursor cannot reach into its parent.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace viewer {

struct ByteCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

enum class ByteOrder : unsigned char { Little, Big };

inline std::size_t remaining(const ByteCursor& c) {
    return c.pos < c.bytes.size() ? c.bytes.size() - c.pos : 0;
}

inline bool skip(ByteCursor& c, std::size_t n) {
    if (n > remaining(c)) return false;
    c.pos += n;
    return true;
}

// The next n bytes, consumed.
inline std::optional<std::span<const std::uint8_t>> readBytes(ByteCursor& c, std::size_t n) {
    if (n > remaining(c)) return std::nullopt;
    const auto out = c.bytes.subspan(c.pos, n);
    c.pos += n;
    return out;
}

// A child cursor over the next n bytes, consumed from the parent.
inline std::optional<ByteCursor> take(ByteCursor& c, std::size_t n) {
    const auto span = readBytes(c, n);
    if (!span) return std::nullopt;
    return ByteCursor{*span, 0};
}

// The bytes from the position to the end, without consuming them.
inline std::span<const std::uint8_t> rest(const ByteCursor& c) {
    return c.bytes.subspan(c.bytes.size() - remaining(c));
}

// A cursor at an absolute offset of a span (TIFF offsets count from its start).
inline std::optional<ByteCursor> cursorAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size()) return std::nullopt;
    return ByteCursor{bytes, offset};
}

inline std::optional<std::uint8_t> readU8(ByteCursor& c) {
    if (remaining(c) < 1) return std::nullopt;
    return c.bytes[c.pos++];
}

inline std::optional<std::uint16_t> readU16(ByteCursor& c, ByteOrder order) {
    const auto b = readBytes(c, 2);
    if (!b) return std::nullopt;
    const std::uint16_t b0 = (*b)[0], b1 = (*b)[1];
    return static_cast<std::uint16_t>(order == ByteOrder::Big ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

inline std::optional<std::uint32_t> readU32(ByteCursor& c, ByteOrder order) {
    const auto b = readBytes(c, 4);
    if (!b) return std::nullopt;
    const std::uint32_t b0 = (*b)[0], b1 = (*b)[1], b2 = (*b)[2], b3 = (*b)[3];
    return order == ByteOrder::Big ? (b0 << 24) | (b1 << 16) | (b2 << 8) | b3
                                   : (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
}

inline std::optional<std::uint16_t> readU16Be(ByteCursor& c) { return readU16(c, ByteOrder::Big); }
inline std::optional<std::uint32_t> readU32Be(ByteCursor& c) { return readU32(c, ByteOrder::Big); }
inline std::optional<std::uint32_t> readU32Le(ByteCursor& c) { return readU32(c, ByteOrder::Little); }

// Byte comparison of a span with an ASCII tag such as a chunk type.
inline bool bytesEqual(std::span<const std::uint8_t> bytes, std::string_view tag) {
    return bytes.size() == tag.size() &&
           std::equal(bytes.begin(), bytes.end(), tag.begin(),
                      [](std::uint8_t b, char t) { return b == static_cast<std::uint8_t>(t); });
}

inline bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytesEqual(bytes.first(prefix.size()), prefix);
}

}  // namespace viewer
