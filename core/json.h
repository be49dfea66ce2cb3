// The one JSON document model of the program and its reader over UTF-16 text.
//
// The reader never raises: text it does not accept gives an empty JsonPtr.
// Numbers keep their source text; objects keep every member in source order,
// duplicates included, and lookups return the first.
//
// A parsed document owns all of its memory: every node, text and list lives in
// it, children inside their parent's list, 16 bytes a node, short texts inside
// the node itself. A JsonPtr holds one node by shared ownership of the whole
// document, so a sub-node kept on its own keeps its texts valid. Nodes, texts
// and lists are reached only through a JsonPtr held by name (never through a
// temporary), and nodes are made only by the reader and cannot be copied out
// of their document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/units.h"

namespace viewer {

class JsonMember;
class JsonDocument;
class JsonReader;

class JsonValue {
public:
    enum class Kind : unsigned char { Null = 0, Boolean = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    JsonValue(const JsonValue&) = delete;
    JsonValue& operator=(const JsonValue&) = delete;

    Kind kind() const { return f_.kind; }
    bool boolean() const { return f_.boolean; }
    // The decoded text of a string, the source text of a number; empty otherwise.
    std::u16string_view string() const { return f_.kind == Kind::String ? text() : std::u16string_view(); }
    std::u16string_view numberText() const { return f_.kind == Kind::Number ? text() : std::u16string_view(); }
    std::span<const JsonValue> items() const;
    std::span<const JsonMember> members() const;

private:
    friend class JsonReader;
    friend class JsonMember;

    // Texts of up to four units (most numbers and keys of a graph) are kept in
    // place of the pointer.
    static constexpr std::size_t kInlineUnits = 4;
    struct Fields {
        union Payload {
            const void* data;
            char16_t units[kInlineUnits];
        } payload{nullptr};
        std::uint32_t size = 0;  // units of the text, or entries of the list
        Kind kind = Kind::Null;
        bool boolean = false;
        bool inlineText = false;
    };

    JsonValue() = default;
    explicit JsonValue(const Fields& fields) : f_(fields) {}

    std::u16string_view text() const {
        return {f_.inlineText ? f_.payload.units : static_cast<const char16_t*>(f_.payload.data), f_.size};
    }

    Fields f_;
};

class JsonMember {
public:
    JsonMember(const JsonMember&) = delete;
    JsonMember& operator=(const JsonMember&) = delete;

    std::u16string_view key() const { return key_.string(); }
    const JsonValue& value() const { return value_; }

private:
    friend class JsonReader;
    JsonMember() = default;
    JsonMember(const JsonValue::Fields& key, const JsonValue::Fields& value) : key_(key), value_(value) {}

    JsonValue key_;  // a string node
    JsonValue value_;
};

inline std::span<const JsonValue> JsonValue::items() const {
    if (f_.kind != Kind::Array || f_.size == 0) return {};
    return {static_cast<const JsonValue*>(f_.payload.data), f_.size};
}

inline std::span<const JsonMember> JsonValue::members() const {
    if (f_.kind != Kind::Object || f_.size == 0) return {};
    return {static_cast<const JsonMember*>(f_.payload.data), f_.size};
}

// One node held by shared ownership of its document; every JsonPtr into a
// document shares one atomic count, and the document goes with the last.
// Reached through a temporary, a node's texts and lists would dangle at the
// end of the statement, so only a JsonPtr held by name gives them.
class JsonPtr {
public:
    JsonPtr() noexcept = default;
    JsonPtr(std::nullptr_t) noexcept {}
    JsonPtr(const JsonPtr&) = default;
    JsonPtr& operator=(const JsonPtr&) = default;
    JsonPtr(JsonPtr&& other) noexcept
        : document_(std::move(other.document_)), node_(std::exchange(other.node_, nullptr)) {}
    JsonPtr& operator=(JsonPtr&& other) noexcept {
        document_ = std::move(other.document_);
        node_ = std::exchange(other.node_, nullptr);
        return *this;
    }

    explicit operator bool() const noexcept { return node_ != nullptr; }
    const JsonValue* get() const& noexcept { return node_; }
    const JsonValue& operator*() const& noexcept { return *node_; }
    const JsonValue* operator->() const& noexcept { return node_; }
    const JsonValue* get() const&& = delete;
    const JsonValue& operator*() const&& = delete;
    const JsonValue* operator->() const&& = delete;

    // A node of this document (a null pointer gives an empty JsonPtr) held on its own.
    JsonPtr share(const JsonValue* node) const { return node ? JsonPtr(document_, node) : JsonPtr(); }
    void reset() noexcept {
        document_.reset();
        node_ = nullptr;
    }

    friend bool operator==(const JsonPtr& ptr, std::nullptr_t) noexcept { return ptr.node_ == nullptr; }

private:
    friend class JsonReader;
    friend std::size_t documentBytes(const JsonPtr& node);
    JsonPtr(std::shared_ptr<const JsonDocument> document, const JsonValue* node)
        : document_(std::move(document)), node_(node) {}

    std::shared_ptr<const JsonDocument> document_;
    const JsonValue* node_ = nullptr;  // inside *document_
};

// A value inside more than this many enclosing containers fails the parse.
inline constexpr int kMaxJsonDepth = 64;
// parseJsonLimited refuses longer texts unseen (the metadata text ceiling).
inline constexpr std::size_t kMaxJsonTextUnits = 4 * kMiB;

struct JsonCursor {
    const char16_t* text = nullptr;
    std::size_t length = 0;
    std::size_t pos = 0;
    // Count every list's entries before building it, as the reader does by
    // itself once a document's pending entries pass a bound; tests set it to
    // read any text that way.
    bool countFirst = false;
};

JsonPtr parseJson(std::u16string_view text);
JsonPtr parseJsonLimited(std::u16string_view text);
// Parses one value at cursor.pos and leaves pos just past it; on failure pos is unspecified.
JsonPtr parseJsonValue(JsonCursor& cursor, int depth);

// The memory the document of `node` holds: its blocks and its own record.
std::size_t documentBytes(const JsonPtr& node);

// The value of the first member named exactly `key` of an object; empty for
// anything else, an absent value included.
const JsonValue* findMember(const JsonValue* value, std::u16string_view key);
JsonPtr findMember(const JsonPtr& value, std::u16string_view key);
// The text of the first member named `key` when it is a string.
std::optional<std::u16string_view> stringMember(const JsonValue* object, std::u16string_view key);
// A string's text, a number's source text, "true" or "false"; absent for the rest.
std::optional<std::u16string> scalarText(const JsonValue* value);
std::optional<std::u16string> scalarText(const JsonPtr& value);

}  // namespace viewer
