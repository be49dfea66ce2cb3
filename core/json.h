// The one JSON document model of the program and its reader over UTF-16 text.
//
// The reader never raises: text it does not accept gives an empty pointer.
// Numbers keep their source text; objects keep every member in source order,
// duplicates included, and lookups return the first.
//
// Every node of a document, its texts and its lists live in memory that the
// document's nodes share: it is freed when the last node is released, so a
// node held on its own keeps its texts and its whole subtree valid. The texts
// and lists are views into that memory; copy a text into a std::u16string to
// keep it beyond the nodes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/units.h"

namespace viewer {

struct JsonValue;
using JsonPtr = std::shared_ptr<const JsonValue>;

struct JsonMember {
    std::u16string_view key;  // valid while `value` (or any node of its document) is held
    JsonPtr value;            // never empty
};

struct JsonValue {
    enum class Kind : unsigned char { Null = 0, Boolean = 1, Number = 2, String = 3, Array = 4, Object = 5 };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::u16string_view string;
    std::u16string_view numberText;
    std::span<const JsonPtr> items;
    std::span<const JsonMember> members;

    JsonValue() = default;
    // A copy would outlive the memory its views point into.
    JsonValue(const JsonValue&) = delete;
    JsonValue& operator=(const JsonValue&) = delete;
    // Releases the children held by `items` and `members`.
    ~JsonValue();
};

// A value inside more than this many enclosing containers fails the parse.
inline constexpr int kMaxJsonDepth = 64;
// parseJsonLimited refuses longer texts unseen (the metadata text ceiling).
inline constexpr std::size_t kMaxJsonTextUnits = 4 * kMiB;

struct JsonCursor {
    const char16_t* text = nullptr;
    std::size_t length = 0;
    std::size_t pos = 0;
};

JsonPtr parseJson(std::u16string_view text);
JsonPtr parseJsonLimited(std::u16string_view text);
// Parses one value at cursor.pos and leaves pos just past it; on failure pos is unspecified.
JsonPtr parseJsonValue(JsonCursor& cursor, int depth);

JsonPtr findMember(const JsonPtr& value, std::u16string_view key);
std::optional<std::u16string> scalarText(const JsonPtr& value);

}  // namespace viewer
