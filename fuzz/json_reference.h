// A plain reader of the same JSON grammar, one character at a time with no
// shortcuts, for the harness to compare the real reader's trees against. It
// keeps no memory of its own beyond standard containers, so a fast path of
// the real reader (the quote scan, the escape loop, the shared node memory)
// that changes a result shows up as a difference.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json.h"

namespace viewer::fuzz {

// A node holds a list of members and a member holds a node by value, so one of the two has to be
// declared before it is complete. std::vector allows an incomplete element type as long as it is
// complete before the vector is used.
struct ReferenceMember;

// One struct serves every kind. Only the fields that belong to `kind` carry meaning, and sameTree
// compares no others.
struct ReferenceValue {
    JsonValue::Kind kind = JsonValue::Kind::Null;
    bool boolean = false;
    std::u16string text;  // the string, or the number's text
    std::vector<ReferenceValue> items;
    // Source order and repeated keys are kept: {"a":1,"a":2} gives two entries, and sameTree
    // expects both from the real reader.
    std::vector<ReferenceMember> members;
};

struct ReferenceMember {
    std::u16string first;  // the key
    ReferenceValue second;
};

class ReferenceReader {
public:
    // Only a view is stored, so the text must outlive the reader.
    ReferenceReader(std::u16string_view text, std::size_t pos) : text_(text), pos_(pos) {}

    // False where the real reader must give empty; `pos()` is then unspecified.
    bool value(int depth, ReferenceValue& out) {
        // The top-level value has depth 0, so a value at kMaxJsonDepth itself is still read. This
        // check also bounds the recursion.
        if (depth > kMaxJsonDepth) return false;
        skipWhitespace();
        if (pos_ >= text_.size()) return false;
        const char16_t ch = text_[pos_];
        if (ch == u'{') {
            ++pos_;
            out.kind = JsonValue::Kind::Object;
            skipWhitespace();
            // The empty object is settled before the loop, because each pass there demands a
            // member. That is how {"a":1,} is refused: after the comma, string() finds a brace
            // where it needs a quote.
            if (pos_ < text_.size() && text_[pos_] == u'}') return ++pos_, true;
            for (;;) {
                // A fresh member for each pass, since string() and value() append to what they are
                // given and clear nothing.
                ReferenceMember member;
                if (!string(member.first)) return false;
                skipWhitespace();
                if (pos_ >= text_.size() || text_[pos_] != u':') return false;
                ++pos_;
                if (!value(depth + 1, member.second)) return false;
                out.members.push_back(std::move(member));
                skipWhitespace();
                if (pos_ >= text_.size()) return false;
                // The separator is consumed before it is judged, so after the closing brace `pos_`
                // stands just behind the object.
                const char16_t next = text_[pos_++];
                if (next == u'}') return true;
                if (next != u',') return false;
            }
        }
        if (ch == u'[') {
            ++pos_;
            out.kind = JsonValue::Kind::Array;
            skipWhitespace();
            if (pos_ < text_.size() && text_[pos_] == u']') return ++pos_, true;
            for (;;) {
                ReferenceValue item;
                // In [1,] this call meets the closing bracket, which starts no value, and the
                // array is refused.
                if (!value(depth + 1, item)) return false;
                out.items.push_back(std::move(item));
                skipWhitespace();
                if (pos_ >= text_.size()) return false;
                const char16_t next = text_[pos_++];
                if (next == u']') return true;
                if (next != u',') return false;
            }
        }
        if (ch == u'"') {
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        }
        for (const auto& [word, kind, truth] : {std::tuple{std::u16string_view(u"true"), JsonValue::Kind::Boolean, true},
                                                std::tuple{std::u16string_view(u"false"), JsonValue::Kind::Boolean, false},
                                                std::tuple{std::u16string_view(u"null"), JsonValue::Kind::Null, false}}) {
            // A prefix is enough: "truex" reads as true and leaves `pos_` at the x. What follows a
            // value is for the caller to judge.
            if (text_.substr(pos_).starts_with(word)) {
                pos_ += word.size();
                out.kind = kind;
                out.boolean = truth;
                return true;
            }
        }
        const std::size_t start = pos_;
        // A number is any run of these characters, with no check of their order, so "1-2e" is
        // accepted and kept as that text.
        while (pos_ < text_.size() && std::u16string_view(u"0123456789+-.eE").find(text_[pos_]) != std::u16string_view::npos) {
            ++pos_;
        }
        // An empty run means that the character starts no value at all.
        if (pos_ == start) return false;
        out.kind = JsonValue::Kind::Number;
        out.text = std::u16string(text_.substr(start, pos_ - start));
        return true;
    }

    std::size_t pos() const { return pos_; }

private:
    void skipWhitespace() {
        while (pos_ < text_.size() && std::u16string_view(u" \t\r\n").find(text_[pos_]) != std::u16string_view::npos) ++pos_;
    }

    // Appends the decoded string to `out`, including its opening and closing quotes in what it
    // consumes but not in the result. False on a missing quote, a bad escape or text that ends too
    // early.
    bool string(std::u16string& out) {
        skipWhitespace();
        if (pos_ >= text_.size() || text_[pos_] != u'"') return false;
        ++pos_;
        while (pos_ < text_.size()) {
            const char16_t ch = text_[pos_++];
            if (ch == u'"') return true;
            // Every other unit is taken as it is, raw control characters and lone surrogates
            // included.
            if (ch != u'\\') {
                out.push_back(ch);
                continue;
            }
            if (pos_ >= text_.size()) return false;
            const char16_t esc = text_[pos_++];
            // `named` and `units` run in parallel: the letter n is at index 2 of one and the line
            // feed at index 2 of the other.
            const std::u16string_view plain = u"\"/\\", named = u"bfnrt", units = u"\b\f\n\r\t";
            if (plain.find(esc) != std::u16string_view::npos) {
                out.push_back(esc);
            } else if (const std::size_t at = named.find(esc); at != std::u16string_view::npos) {
                out.push_back(units[at]);
            } else if (esc == u'u' && text_.size() - pos_ >= 4) {
                unsigned unit = 0;
                for (int k = 0; k < 4; ++k) {
                    // Capital digits are moved to small ones by adding 32, so the index found is
                    // the digit's value. For 00e9 the steps give 0, 0, 14 and 14 * 16 + 9 = 233.
                    const std::size_t digit = std::u16string_view(u"0123456789abcdef").find(
                        text_[pos_ + k] >= u'A' && text_[pos_ + k] <= u'F' ? text_[pos_ + k] + 32 : text_[pos_ + k]);
                    if (digit == std::u16string_view::npos) return false;
                    unit = unit * 16 + static_cast<unsigned>(digit);
                }
                pos_ += 4;
                // One escape gives one UTF-16 unit. An escaped surrogate pair is simply two of
                // them, and a lone half is kept.
                out.push_back(static_cast<char16_t>(unit));
            } else {
                return false;
            }
        }
        return false;
    }

    std::u16string_view text_;
    std::size_t pos_;
};

// Whether the real reader's node holds exactly what the reference read.
inline bool sameTree(const JsonValue& node, const ReferenceValue& want) {
    // With the kinds equal, the accessors below are called only on a node of their own kind.
    if (node.kind() != want.kind) return false;
    switch (want.kind) {
    case JsonValue::Kind::Boolean: return node.boolean() == want.boolean;
    case JsonValue::Kind::String: return node.string() == want.text;
    case JsonValue::Kind::Number: return node.numberText() == want.text;
    case JsonValue::Kind::Array:
        // Equal sizes first, so that the loop can index both lists.
        if (node.items().size() != want.items.size()) return false;
        for (std::size_t i = 0; i < want.items.size(); ++i) {
            if (!sameTree(node.items()[i], want.items[i])) return false;
        }
        return true;
    case JsonValue::Kind::Object:
        if (node.members().size() != want.members.size()) return false;
        for (std::size_t i = 0; i < want.members.size(); ++i) {
            const JsonMember& member = node.members()[i];
            if (member.key() != want.members[i].first || !sameTree(member.value(), want.members[i].second)) return false;
        }
        return true;
    case JsonValue::Kind::Null: return true;
    }
    return false;
}

}  // namespace viewer::fuzz
