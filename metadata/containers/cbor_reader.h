// A reader of the CBOR (RFC 8949) that C2PA manifests hold their claims and
// assertions in, over a byte span and for the subset those use: integers,
// byte and text strings, arrays, maps and simple values. Tags are stepped
// over to the item they tag; floats are read as opaque. Items of indefinite
// length, reserved encodings and nesting beyond kMaxCborDepth are refused, as
// is any length that reaches past the bytes: the input is someone else's.
//
// Nothing is copied or allocated: an item is a view into the bytes it was
// read from, and its members are read on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "metadata/containers/byte_cursor.h"

namespace viewer {

// C2PA assertions nest a handful of levels (actions -> action -> agent ->
// icon); anything far deeper is not a manifest but an attempt on the stack.
inline constexpr int kMaxCborDepth = 32;

enum class CborType : unsigned char { Unsigned, Negative, Bytes, Text, Array, Map, Simple, Float };

struct CborItem {
    CborType type = CborType::Simple;
    // The integer (for Negative, -1 - argument is the value), the string's
    // length, the number of array items or map pairs, or the simple value.
    std::uint64_t argument = 0;
    // A string's bytes, or the encoded items (key, value, key, ...) of an
    // array or map, every one of them already checked.
    std::span<const std::uint8_t> content;
};

// Reads one whole item at the cursor, its nested items checked to the end,
// and moves past it. No result (the cursor then anywhere) for bytes that are
// not one well-formed item within the limits above.
std::optional<CborItem> readCborItem(ByteCursor& cursor);

// Reads a span that must hold exactly one item and nothing after it.
std::optional<CborItem> readCborDocument(std::span<const std::uint8_t> bytes);

// The items of an array, or the keys and values of a map in turn, one at a
// time from an item already checked.
struct CborItems {
    ByteCursor cursor;
    std::uint64_t left = 0;  // items still to come (a map's pairs count twice)
};
CborItems cborItems(const CborItem& container);
std::optional<CborItem> nextCborItem(CborItems& items);

// The value of a map's first member whose key is the text `key` (bytes
// compared exactly); no result for a missing member or an item not a map.
std::optional<CborItem> cborMember(const CborItem& map, std::string_view key);

// A text string's UTF-8 bytes; no result for any other item.
std::optional<std::string_view> cborText(const std::optional<CborItem>& item);

}  // namespace viewer
