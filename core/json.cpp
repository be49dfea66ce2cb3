#include "core/json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text.h"

namespace viewer {

static_assert(sizeof(JsonValue) == 16 && std::is_trivially_destructible_v<JsonValue>);
static_assert(sizeof(JsonMember) == 32 && std::is_trivially_destructible_v<JsonMember>);

namespace {

using Kind = JsonValue::Kind;

// A node keeps its text's length and its list's entries in 32 bits; a longer
// text or list (a text of 8 GiB and more) fails the parse.
constexpr std::size_t kMaxJsonEntries = std::numeric_limits<std::uint32_t>::max();

// The memory of one document: lists and texts cut one after the other from
// chunks that grow with the document, so a small favorite file takes a few
// kilobytes and a 4 MiB graph a few chunks of 1 MiB. A list too large for a
// chunk gets a block of its own. Nodes hold nothing that needs destroying, so
// the chunks are simply freed together.
class DocumentMemory {
public:
    void* allocate(std::size_t bytes, std::size_t align) {
        std::size_t pad = static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(next_)) & (align - 1);
        if (bytes + pad > left_) {
            if (bytes > kOwnBlockBytes) return addBlock(bytes);
            // The next chunk holds at least this request.
            while (chunkBytes_ < bytes) chunkBytes_ = std::min(chunkBytes_ * 4, kMaxChunkBytes);
            next_ = static_cast<std::byte*>(addBlock(chunkBytes_));
            left_ = chunkBytes_;
            chunkBytes_ = std::min(chunkBytes_ * 4, kMaxChunkBytes);
            pad = 0;
        }
        std::byte* const at = next_ + pad;
        next_ = at + bytes;
        left_ -= bytes + pad;
        return at;
    }

    std::size_t bytes() const { return bytes_ + blocks_.capacity() * sizeof(Block); }

private:
    static constexpr std::size_t kFirstChunkBytes = 4096;
    static constexpr std::size_t kMaxChunkBytes = kMiB;
    // Larger requests would leave too much of a chunk unused.
    static constexpr std::size_t kOwnBlockBytes = kMaxChunkBytes / 8;

    struct Block {
        std::unique_ptr<std::byte[]> memory;
    };

    void* addBlock(std::size_t bytes) {
        blocks_.push_back({std::make_unique_for_overwrite<std::byte[]>(bytes)});
        bytes_ += bytes;
        return blocks_.back().memory.get();
    }

    std::vector<Block> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t chunkBytes_ = kFirstChunkBytes;
    std::size_t bytes_ = 0;
};

constexpr int hexDigit(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    return -1;
}

constexpr auto kHexDigits = [] {
    std::array<signed char, 128> table{};
    for (char16_t ch = 0; ch < 128; ++ch) table[ch] = static_cast<signed char>(hexDigit(ch));
    return table;
}();

int hexValue(char16_t ch) { return ch < 128 ? kHexDigits[ch] : -1; }

// The code unit of four hexadecimal digits, or -1. Japanese prompts written
// by json.dumps are mostly such escapes.
int hexUnit(const char16_t* p) {
    const int a = hexValue(p[0]), b = hexValue(p[1]), c = hexValue(p[2]), d = hexValue(p[3]);
    if ((a | b | c | d) < 0) return -1;
    return (a << 12) | (b << 8) | (c << 4) | d;
}

constexpr bool isNumberChar(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u'.' || ch == u'e' || ch == u'E';
}

// isNumberChar as one load per character in the number loop.
constexpr auto kNumberChars = [] {
    std::array<bool, 128> table{};
    for (char16_t ch = 0; ch < 128; ++ch) table[ch] = isNumberChar(ch);
    return table;
}();

// The first double quote or backslash in [p, end), or end. Eight code units
// at a time where the processor has SSE2 (every x86-64 one).
const char16_t* findQuoteOrBackslash(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(static_cast<short>(u'"'));
    const __m128i backslash = _mm_set1_epi16(static_cast<short>(u'\\'));
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) return p + std::countr_zero(mask) / 2;
        p += 8;
    }
#endif
    while (p < end && *p != u'"' && *p != u'\\') ++p;
    return p;
}

// The first character in [p, end) that opens or closes a container,
// separates entries or starts a string, or end. Eight code units at a time
// with SSE2; a few other characters (Y _ y DEL) pass the test and are
// skipped by the caller.
const char16_t* findStructure(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
    // [ ] { } are the code units c with c | 0x26 == 0x7F, besides Y _ y DEL.
    const __m128i bracketBits = _mm_set1_epi16(0x26);
    const __m128i bracket = _mm_set1_epi16(0x7F);
    const __m128i quote = _mm_set1_epi16(static_cast<short>(u'"'));
    const __m128i comma = _mm_set1_epi16(static_cast<short>(u','));
    const __m128i colon = _mm_set1_epi16(static_cast<short>(u':'));
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(units, bracketBits), bracket), _mm_cmpeq_epi16(units, quote)),
                         _mm_or_si128(_mm_cmpeq_epi16(units, comma), _mm_cmpeq_epi16(units, colon)));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) return p + std::countr_zero(mask) / 2;
        p += 8;
    }
#endif
    while (p < end && *p != u'"' && *p != u'[' && *p != u']' && *p != u'{' && *p != u'}' && *p != u',' && *p != u':') ++p;
    return p;
}

// The entries of every container of the value at `p`, in the order the
// containers open, so that the reader can give each list exactly its size
// and build the nodes in place. An array holds one item more than its
// commas, an object one member per colon; neither can hold more than its
// text has room for (two units an item, five a member), which bounds the
// lists of a text the reader then refuses as tightly as those of one it
// accepts. Containers deeper than the reader goes are not counted.
void countEntries(const char16_t* p, const char16_t* end, int depth, std::vector<std::uint32_t>& counts) {
    while (p < end && isAsciiWhitespace(*p)) ++p;
    if (p == end || (*p != u'[' && *p != u'{')) return;
    struct Open {
        const char16_t* at;
        std::size_t index;
        bool object;
    };
    std::array<Open, kMaxJsonDepth + 1> open;
    int top = -1;
    for (; p < end; p = findStructure(p + 1, end)) {
        switch (*p) {
        case u'"':
            for (const char16_t* q = p + 1;;) {
                q = findQuoteOrBackslash(q, end);
                if (q == end) return;
                if (*q == u'"') {
                    p = q;
                    break;
                }
                q += 2;
                if (q >= end) return;
            }
            break;
        case u'[':
        case u'{':
            if (depth + top + 1 > kMaxJsonDepth) return;
            open[++top] = {p, counts.size(), *p == u'{'};
            counts.push_back(*p == u'[' ? 1 : 0);
            break;
        case u']':
        case u'}': {
            const Open& o = open[top];
            const std::size_t room = static_cast<std::size_t>(p - o.at) / (o.object ? 5 : 2);
            std::uint32_t& n = counts[o.index];
            if (n > room) n = static_cast<std::uint32_t>(room);
            if (--top < 0) return;
            break;
        }
        case u',':
            if (!open[top].object && counts[open[top].index] < kMaxJsonEntries) ++counts[open[top].index];
            break;
        case u':':
            if (open[top].object && counts[open[top].index] < kMaxJsonEntries) ++counts[open[top].index];
            break;
        default: break;
        }
    }
}

}  // namespace

class JsonDocument {
public:
    DocumentMemory memory;
};

class JsonReader {
public:
    explicit JsonReader(JsonCursor& c) : c_(c), counted_(c.countFirst) {}

    // Lists are first gathered on stacks and copied out when they end, the
    // faster way for the documents generators write. A document whose pending
    // entries pass kMaxGatheredBytes (a list of some 100,000 entries) would
    // hold a second copy of its largest lists, so it is read again with every
    // list counted first and built in place.
    JsonPtr parse(int depth) {
        if (depth > kMaxJsonDepth) return {};
        const std::size_t start = c_.pos;
        JsonPtr document = attempt(depth);
        if (!overflowed_) return document;
        c_.pos = start;
        counted_ = true;
        std::vector<Fields>().swap(itemStack_);
        std::vector<MemberFields>().swap(memberStack_);
        return attempt(depth);
    }

private:
    using Fields = JsonValue::Fields;
    struct MemberFields {
        Fields key;
        Fields value;
    };

    // What the stacks may hold before the document is read again counted.
    static constexpr std::size_t kMaxGatheredBytes = 2 * kMiB;

    JsonPtr attempt(int depth) {
        if (counted_) countEntries(c_.text + c_.pos, c_.text + c_.length, depth, counts_);
        auto document = std::make_shared<JsonDocument>();
        memory_ = &document->memory;
        JsonValue* root = ::new (memory_->allocate(sizeof(JsonValue), alignof(JsonValue))) JsonValue;
        if (!value(root->f_, depth)) return {};
        return JsonPtr(std::move(document), root);
    }

    bool stacksFull() {
        overflowed_ = itemStack_.size() * sizeof(Fields) + memberStack_.size() * sizeof(MemberFields) > kMaxGatheredBytes;
        return overflowed_;
    }

    bool value(Fields& out, int depth) {
        if (depth > kMaxJsonDepth) return false;
        skipWhitespace();
        if (c_.pos >= c_.length) return false;
        switch (c_.text[c_.pos]) {
        case u'{': return object(out, depth);
        case u'[': return array(out, depth);
        case u'"': return readString(out);
        // The character after a literal is left to the caller on purpose.
        case u't':
            if (startsWith(u"true")) {
                c_.pos += 4;
                out.kind = Kind::Boolean;
                out.boolean = true;
                return true;
            }
            break;
        case u'f':
            if (startsWith(u"false")) {
                c_.pos += 5;
                out.kind = Kind::Boolean;
                return true;
            }
            break;
        case u'n':
            if (startsWith(u"null")) {
                c_.pos += 4;
                out.kind = Kind::Null;
                return true;
            }
            break;
        default: break;
        }
        const std::size_t start = c_.pos;
        while (c_.pos < c_.length && c_.text[c_.pos] < 128 && kNumberChars[c_.text[c_.pos]]) ++c_.pos;
        if (c_.pos == start) return false;
        out.kind = Kind::Number;
        return keep(out, c_.text + start, c_.pos - start);
    }

    void skipWhitespace() {
        while (c_.pos < c_.length && isAsciiWhitespace(c_.text[c_.pos])) ++c_.pos;
    }

    bool startsWith(std::u16string_view word) const {
        return c_.length - c_.pos >= word.size() && std::u16string_view(c_.text + c_.pos, word.size()) == word;
    }

    bool keep(Fields& out, const char16_t* text, std::size_t units) {
        if (units > kMaxJsonEntries) return false;
        out.size = static_cast<std::uint32_t>(units);
        if (units <= JsonValue::kInlineUnits) {
            out.inlineText = true;
            std::copy_n(text, units, out.payload.units);
            return true;
        }
        auto* copy = static_cast<char16_t*>(memory_->allocate(units * sizeof(char16_t), alignof(char16_t)));
        std::copy_n(text, units, copy);
        out.payload.data = copy;
        return true;
    }

    template <typename T>
    T* list(std::size_t count) {
        return static_cast<T*>(memory_->allocate(count * sizeof(T), alignof(T)));
    }

    // Reads a string starting at the opening quote into `out`. Escapes give
    // their code unit as written: \u pairs are not combined and lone
    // surrogates stay. A string without escapes is copied from the text in
    // one piece; one with escapes is decoded into a scratch buffer first.
    bool readString(Fields& out) {
        out.kind = Kind::String;
        skipWhitespace();
        if (c_.pos >= c_.length || c_.text[c_.pos] != u'"') return false;
        const char16_t* const end = c_.text + c_.length;
        const char16_t* p = c_.text + c_.pos + 1;
        const char16_t* run = findQuoteOrBackslash(p, end);
        if (run == end) return false;
        if (*run == u'"') {
            c_.pos = static_cast<std::size_t>(run + 1 - c_.text);
            return keep(out, p, static_cast<std::size_t>(run - p));
        }
        scratch_.clear();
        for (;;) {
            scratch_.append(p, static_cast<std::size_t>(run - p));
            if (run == end) return false;
            if (*run == u'"') break;
            // Escapes, often several in a row.
            do {
                if (end - run < 2) return false;
                const char16_t esc = run[1];
                p = run + 2;
                switch (esc) {
                case u'"': case u'/': case u'\\': scratch_.push_back(esc); break;
                case u'b': scratch_.push_back(u'\b'); break;
                case u'f': scratch_.push_back(u'\f'); break;
                case u'n': scratch_.push_back(u'\n'); break;
                case u'r': scratch_.push_back(u'\r'); break;
                case u't': scratch_.push_back(u'\t'); break;
                case u'u': {
                    if (end - p < 4) return false;
                    const int unit = hexUnit(p);
                    if (unit < 0) return false;
                    p += 4;
                    scratch_.push_back(static_cast<char16_t>(unit));
                    break;
                }
                default: return false;
                }
                run = p;
            } while (run < end && *run == u'\\');
            run = findQuoteOrBackslash(p, end);
        }
        c_.pos = static_cast<std::size_t>(run + 1 - c_.text);
        return keep(out, scratch_.data(), scratch_.size());
    }

    // Consumes the opening character and tells whether the container is
    // empty; a counted text gives the container's entries in `count`.
    bool open(Fields& out, Kind kind, char16_t close, std::uint32_t& count, bool& empty) {
        ++c_.pos;
        out.kind = kind;
        if (counted_) {
            if (nextCount_ >= counts_.size()) return false;
            count = counts_[nextCount_++];
        }
        skipWhitespace();
        empty = c_.pos < c_.length && c_.text[c_.pos] == close;
        if (empty) ++c_.pos;
        return true;
    }

    // After an entry: true with `more` on a comma, true without it on the
    // closing character, false on anything else.
    bool next(char16_t close, bool& more) {
        skipWhitespace();
        if (c_.pos >= c_.length) return false;
        const char16_t ch = c_.text[c_.pos++];
        more = ch == u',';
        return more || ch == close;
    }

    bool member(Fields& key, Fields& value, int depth) {
        if (!readString(key)) return false;
        skipWhitespace();
        if (c_.pos >= c_.length || c_.text[c_.pos] != u':') return false;
        ++c_.pos;
        return this->value(value, depth + 1);
    }

    bool object(Fields& out, int depth) {
        return entries<JsonMember>(out, Kind::Object, u'}', memberStack_,
                                   [&](MemberFields& m) { return member(m.key, m.value, depth); });
    }

    bool array(Fields& out, int depth) {
        return entries<JsonValue>(out, Kind::Array, u']', itemStack_, [&](Fields& item) { return value(item, depth + 1); });
    }

    static void place(JsonValue* at, const Fields& item) { ::new (at) JsonValue(item); }
    static void place(JsonMember* at, const MemberFields& m) { ::new (at) JsonMember(m.key, m.value); }

    // The entries of a container, each read by `read`. A counted text's go
    // straight into a list of their number; a short text's are gathered on a
    // stack shared by every container and copied into a list of their number
    // when their container ends.
    template <typename Entry, typename Gathered, typename Read>
    bool entries(Fields& out, Kind kind, char16_t close, std::vector<Gathered>& stack, Read read) {
        std::uint32_t count = 0;
        bool empty = false;
        if (!open(out, kind, close, count, empty)) return false;
        if (empty) return true;
        Entry* list = counted_ ? this->list<Entry>(count) : nullptr;
        const std::size_t base = stack.size();
        for (bool more = true; more;) {
            Gathered entry;
            if (!read(entry)) return false;
            if (list) {
                if (out.size == count) return false;
                place(list + out.size++, entry);
            } else {
                stack.push_back(entry);
                if (stacksFull()) return false;
            }
            if (!next(close, more)) return false;
        }
        if (!list) {
            const std::size_t n = stack.size() - base;
            list = this->list<Entry>(n);
            for (std::size_t i = 0; i < n; ++i) place(list + i, stack[base + i]);
            stack.resize(base);
            out.size = static_cast<std::uint32_t>(n);
        }
        out.payload.data = list;
        return true;
    }

    JsonCursor& c_;
    bool counted_;
    bool overflowed_ = false;
    DocumentMemory* memory_ = nullptr;
    std::vector<std::uint32_t> counts_;
    std::size_t nextCount_ = 0;
    std::vector<Fields> itemStack_;
    std::vector<MemberFields> memberStack_;
    std::u16string scratch_;
};

namespace {

void skipWhitespace(JsonCursor& c) {
    while (c.pos < c.length && isAsciiWhitespace(c.text[c.pos])) ++c.pos;
}

}  // namespace

JsonPtr parseJsonValue(JsonCursor& c, int depth) { return JsonReader(c).parse(depth); }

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

std::size_t documentBytes(const JsonPtr& node) {
    return node.document_ ? sizeof(JsonDocument) + node.document_->memory.bytes() : 0;
}

const JsonValue* findMember(const JsonValue* value, std::u16string_view key) {
    if (!value) return nullptr;
    for (const JsonMember& m : value->members()) {
        if (m.key() == key) return &m.value();
    }
    return nullptr;
}

JsonPtr findMember(const JsonPtr& value, std::u16string_view key) { return value.share(findMember(value.get(), key)); }

std::optional<std::u16string_view> stringMember(const JsonValue* object, std::u16string_view key) {
    const JsonValue* value = findMember(object, key);
    if (!value || value->kind() != Kind::String) return std::nullopt;
    return value->string();
}

std::optional<std::u16string> scalarText(const JsonValue* value) {
    if (!value) return std::nullopt;
    switch (value->kind()) {
    case Kind::String: return std::u16string(value->string());
    case Kind::Number: return std::u16string(value->numberText());
    case Kind::Boolean: return value->boolean() ? std::u16string(u"true") : std::u16string(u"false");
    default: return std::nullopt;
    }
}

std::optional<std::u16string> scalarText(const JsonPtr& value) { return scalarText(value.get()); }

}  // namespace viewer
