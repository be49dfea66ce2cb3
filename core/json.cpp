#include "core/json.h"

#include "core/text.h"

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

void skipWhitespace(JsonCursor& c) {
    while (c.pos < c.length && isAsciiWhitespace(c.text[c.pos])) ++c.pos;
}

bool startsWith(const JsonCursor& c, std::u16string_view word) {
    return c.length - c.pos >= word.size() && std::u16string_view(c.text + c.pos, word.size()) == word;
}

int hexValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    return -1;
}

bool isNumberChar(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u'.' || ch == u'e' || ch == u'E';
}

// Reads a string starting at the opening quote into `out`. Escapes give their
// code unit as written: \u pairs are not combined and lone surrogates stay.
bool readString(JsonCursor& c, std::u16string& out) {
    skipWhitespace(c);
    if (c.pos >= c.length || c.text[c.pos] != u'"') return false;
    ++c.pos;
    // Copy unescaped runs in one go; most strings have no escapes at all.
    std::size_t runStart = c.pos;
    while (c.pos < c.length) {
        const char16_t ch = c.text[c.pos];
        if (ch == u'"') {
            out.append(c.text + runStart, c.pos - runStart);
            ++c.pos;
            return true;
        }
        if (ch != u'\\') {
            ++c.pos;
            continue;
        }
        out.append(c.text + runStart, c.pos - runStart);
        ++c.pos;
        if (c.pos >= c.length) return false;
        const char16_t esc = c.text[c.pos++];
        switch (esc) {
        case u'"': case u'/': case u'\\': out.push_back(esc); break;
        case u'b': out.push_back(u'\b'); break;
        case u'f': out.push_back(u'\f'); break;
        case u'n': out.push_back(u'\n'); break;
        case u'r': out.push_back(u'\r'); break;
        case u't': out.push_back(u'\t'); break;
        case u'u': {
            if (c.length - c.pos < 4) return false;
            unsigned unit = 0;
            for (int k = 0; k < 4; ++k) {
                const int h = hexValue(c.text[c.pos + k]);
                if (h < 0) return false;
                unit = (unit << 4) | static_cast<unsigned>(h);
            }
            c.pos += 4;
            out.push_back(static_cast<char16_t>(unit));
            break;
        }
        default: return false;
        }
        runStart = c.pos;
    }
    return false;
}

JsonPtr makeKind(Kind kind) {
    auto v = std::make_shared<JsonValue>();
    v->kind = kind;
    return v;
}

JsonPtr parseObject(JsonCursor& c, int depth) {
    ++c.pos;  // '{'
    auto obj = std::make_shared<JsonValue>();
    obj->kind = Kind::Object;
    skipWhitespace(c);
    if (c.pos < c.length && c.text[c.pos] == u'}') {
        ++c.pos;
        return obj;
    }
    for (;;) {
        JsonMember member;
        if (!readString(c, member.key)) return nullptr;
        skipWhitespace(c);
        if (c.pos >= c.length || c.text[c.pos] != u':') return nullptr;
        ++c.pos;
        member.value = parseJsonValue(c, depth + 1);
        if (!member.value) return nullptr;
        obj->members.push_back(std::move(member));
        skipWhitespace(c);
        if (c.pos >= c.length) return nullptr;
        const char16_t ch = c.text[c.pos++];
        if (ch == u'}') return obj;
        if (ch != u',') return nullptr;
    }
}

JsonPtr parseArray(JsonCursor& c, int depth) {
    ++c.pos;  // '['
    auto arr = std::make_shared<JsonValue>();
    arr->kind = Kind::Array;
    skipWhitespace(c);
    if (c.pos < c.length && c.text[c.pos] == u']') {
        ++c.pos;
        return arr;
    }
    for (;;) {
        JsonPtr item = parseJsonValue(c, depth + 1);
        if (!item) return nullptr;
        arr->items.push_back(std::move(item));
        skipWhitespace(c);
        if (c.pos >= c.length) return nullptr;
        const char16_t ch = c.text[c.pos++];
        if (ch == u']') return arr;
        if (ch != u',') return nullptr;
    }
}

}  // namespace

JsonPtr parseJsonValue(JsonCursor& c, int depth) {
    if (depth > kMaxJsonDepth) return nullptr;
    skipWhitespace(c);
    if (c.pos >= c.length) return nullptr;
    const char16_t ch = c.text[c.pos];
    if (ch == u'{') return parseObject(c, depth);
    if (ch == u'[') return parseArray(c, depth);
    if (ch == u'"') {
        auto v = std::make_shared<JsonValue>();
        v->kind = Kind::String;
        if (!readString(c, v->string)) return nullptr;
        return v;
    }
    // The character after a literal is left to the caller on purpose.
    if (startsWith(c, u"true")) {
        c.pos += 4;
        auto v = std::make_shared<JsonValue>();
        v->kind = Kind::Boolean;
        v->boolean = true;
        return v;
    }
    if (startsWith(c, u"false")) {
        c.pos += 5;
        return makeKind(Kind::Boolean);
    }
    if (startsWith(c, u"null")) {
        c.pos += 4;
        return makeKind(Kind::Null);
    }
    const std::size_t start = c.pos;
    while (c.pos < c.length && isNumberChar(c.text[c.pos])) ++c.pos;
    if (c.pos == start) return nullptr;
    auto v = std::make_shared<JsonValue>();
    v->kind = Kind::Number;
    v->numberText.assign(c.text + start, c.pos - start);
    return v;
}

JsonPtr parseJson(std::u16string_view text) {
    JsonCursor c{text.data(), text.size(), 0};
    JsonPtr value = parseJsonValue(c, 0);
    if (!value) return nullptr;
    skipWhitespace(c);
    if (c.pos != c.length) return nullptr;
    return value;
}

JsonPtr parseJsonLimited(std::u16string_view text) {
    if (text.size() > kMaxJsonTextUnits) return nullptr;
    return parseJson(text);
}

JsonPtr findMember(const JsonPtr& value, std::u16string_view key) {
    if (!value || value->kind != Kind::Object) return nullptr;
    for (const JsonMember& m : value->members) {
        if (m.key == key) return m.value;
    }
    return nullptr;
}

std::optional<std::u16string> scalarText(const JsonPtr& value) {
    if (!value) return std::nullopt;
    switch (value->kind) {
    case Kind::String: return value->string;
    case Kind::Number: return value->numberText;
    case Kind::Boolean: return value->boolean ? std::u16string(u"true") : std::u16string(u"false");
    default: return std::nullopt;
    }
}

}  // namespace viewer
