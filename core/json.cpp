#include "core/json.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif
#if defined(TARNWICK_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include "core/text.h"

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

// Large chunks given back by released documents, for the next parse. Fresh
// memory costs a page fault and a zero-fill per page, which for a 4 MiB graph
// (over 20 MiB of nodes and texts) took longer than the parse itself. The
// cache is bounded; what does not fit goes back to the system.
class ChunkCache {
public:
    static constexpr std::size_t kChunkBytes = kMiB;

    // Under AddressSanitizer a cached chunk is poisoned, so a text read
    // through a view that outlived its document is still reported.
    static void poison([[maybe_unused]] std::byte* chunk, [[maybe_unused]] bool on) {
#if defined(TARNWICK_ASAN)
        if (on) ASAN_POISON_MEMORY_REGION(chunk, kChunkBytes);
        else ASAN_UNPOISON_MEMORY_REGION(chunk, kChunkBytes);
#endif
    }

    std::unique_ptr<std::byte[]> take() {
        {
            const std::lock_guard lock(mutex_);
            if (!chunks_.empty()) {
                std::unique_ptr<std::byte[]> chunk = std::move(chunks_.back());
                chunks_.pop_back();
                poison(chunk.get(), false);
                return chunk;
            }
        }
        return std::make_unique_for_overwrite<std::byte[]>(kChunkBytes);
    }

    void give(std::unique_ptr<std::byte[]> chunk) {
        const std::lock_guard lock(mutex_);
        if (chunks_.size() < kMaxChunks) {
            poison(chunk.get(), true);
            chunks_.push_back(std::move(chunk));
        }
    }

private:
    static constexpr std::size_t kMaxChunks = 32;
    std::mutex mutex_;
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
};

ChunkCache& chunkCache() {
    // Never destroyed: a document may be released by a thread that is still
    // running while the process exits.
    alignas(ChunkCache) static std::byte storage[sizeof(ChunkCache)];
    static ChunkCache* const cache = std::construct_at(reinterpret_cast<ChunkCache*>(storage));
    return *cache;
}

// The memory of one document. A ComfyUI graph of 4 MiB holds over 100,000
// nodes and as many texts; taking each node, text and list from malloc and
// giving it back one by one was two thirds of the parse. They are cut from
// chunks instead: nodes with their reference count beside them
// (allocate_shared), texts and lists as plain arrays. The chunks are freed
// together when the last node of the document is released, on whatever thread
// that happens.
class NodeArena {
public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena() {
        for (Chunk& chunk : chunks_) {
            if (chunk.bytes == ChunkCache::kChunkBytes) chunkCache().give(std::move(chunk.memory));
        }
    }

    // Only the parsing thread allocates, and no node leaves the parse before
    // seal(), so the count of nodes is kept plainly until then.
    void* allocateNode(std::size_t bytes, std::size_t align) {
        ++allocated_;
        return allocate(bytes, align);
    }

    // Texts and lists, which live exactly as long as the arena.
    void* allocate(std::size_t bytes, std::size_t align) {
        std::size_t at = (used_ + align - 1) & ~(align - 1);
        if (chunks_.empty() || at + bytes > chunks_.back().bytes) {
            addChunk(bytes + align);
            at = 0;
        }
        used_ = at + bytes;
        return chunks_.back().memory.get() + at;
    }

    // The end of the parse: from here on every live node holds one count and
    // the parser one more, which it gives up with release().
    void seal() { live_.fetch_add(allocated_ - kParseBias, std::memory_order_relaxed); }

    // A node's memory given back, or the parser's hold after seal(). The last
    // one frees every chunk. Nodes dropped during the parse (a failed member)
    // count down from the bias, so they can never reach zero early.
    static void release(NodeArena* arena) {
        if (arena->live_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::unique_ptr<NodeArena> owned(arena);
        }
    }

private:
    struct Chunk {
        std::unique_ptr<std::byte[]> memory;
        std::size_t bytes;
    };

    // Small chunks first, from malloc: most documents are a favorite file, a
    // NovelAI comment or one quoted WebUI value. Larger ones take the cached
    // chunks; a single text larger than those gets a chunk of its own.
    void addChunk(std::size_t atLeast) {
        static constexpr std::size_t kSmallChunkBytes[] = {4096, 16384, 65536};
        const std::size_t step = chunks_.size();
        if (step < std::size(kSmallChunkBytes) && atLeast <= kSmallChunkBytes[step]) {
            chunks_.push_back({std::make_unique_for_overwrite<std::byte[]>(kSmallChunkBytes[step]), kSmallChunkBytes[step]});
        } else if (atLeast <= ChunkCache::kChunkBytes) {
            chunks_.push_back({chunkCache().take(), ChunkCache::kChunkBytes});
        } else {
            chunks_.push_back({std::make_unique_for_overwrite<std::byte[]>(atLeast), atLeast});
        }
    }

    static constexpr std::size_t kParseBias = std::size_t{1} << 62;

    std::atomic<std::size_t> live_{kParseBias + 1};
    std::size_t allocated_ = 0;
    std::vector<Chunk> chunks_;
    std::size_t used_ = 0;
};

template <typename T>
struct NodeAllocator {
    using value_type = T;
    NodeArena* arena;

    explicit NodeAllocator(NodeArena* a) : arena(a) {}
    template <typename U>
    NodeAllocator(const NodeAllocator<U>& other) : arena(other.arena) {}

    T* allocate(std::size_t n) { return static_cast<T*>(arena->allocateNode(n * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) { NodeArena::release(arena); }

    template <typename U>
    bool operator==(const NodeAllocator<U>& other) const {
        return arena == other.arena;
    }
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

class Parser {
public:
    explicit Parser(JsonCursor& c) : c_(c), arena_(std::make_unique<NodeArena>().release()) {}
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser() {
        arena_->seal();
        NodeArena::release(arena_);
    }

    JsonPtr value(int depth) {
        if (depth > kMaxJsonDepth) return nullptr;
        skipWhitespace();
        if (c_.pos >= c_.length) return nullptr;
        switch (c_.text[c_.pos]) {
        case u'{': return object(depth);
        case u'[': return array(depth);
        case u'"': {
            auto v = node(Kind::String);
            if (!readString(v->string)) return nullptr;
            return v;
        }
        // The character after a literal is left to the caller on purpose.
        case u't':
            if (startsWith(u"true")) {
                c_.pos += 4;
                auto v = node(Kind::Boolean);
                v->boolean = true;
                return v;
            }
            break;
        case u'f':
            if (startsWith(u"false")) {
                c_.pos += 5;
                return node(Kind::Boolean);
            }
            break;
        case u'n':
            if (startsWith(u"null")) {
                c_.pos += 4;
                return node(Kind::Null);
            }
            break;
        default: break;
        }
        const std::size_t start = c_.pos;
        while (c_.pos < c_.length && c_.text[c_.pos] < 128 && kNumberChars[c_.text[c_.pos]]) ++c_.pos;
        if (c_.pos == start) return nullptr;
        auto v = node(Kind::Number);
        v->numberText = keep(c_.text + start, c_.pos - start);
        return v;
    }

private:
    std::shared_ptr<JsonValue> node(Kind kind) {
        auto v = std::allocate_shared<JsonValue>(NodeAllocator<JsonValue>(arena_));
        v->kind = kind;
        return v;
    }

    void skipWhitespace() {
        while (c_.pos < c_.length && isAsciiWhitespace(c_.text[c_.pos])) ++c_.pos;
    }

    bool startsWith(std::u16string_view word) const {
        return c_.length - c_.pos >= word.size() && std::u16string_view(c_.text + c_.pos, word.size()) == word;
    }

    std::u16string_view keep(const char16_t* text, std::size_t units) {
        if (units == 0) return {};
        auto* copy = static_cast<char16_t*>(arena_->allocate(units * sizeof(char16_t), alignof(char16_t)));
        std::copy_n(text, units, copy);
        return {copy, units};
    }

    // The stack entries from `base` up moved into the arena as one list.
    template <typename T>
    std::span<const T> keepList(std::vector<T>& stack, std::size_t base) {
        const std::size_t n = stack.size() - base;
        auto* list = static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
        const auto first = stack.begin() + static_cast<std::ptrdiff_t>(base);
        std::uninitialized_move(first, stack.end(), list);
        stack.erase(first, stack.end());
        return {list, n};
    }

    // Reads a string starting at the opening quote into `out`. Escapes give
    // their code unit as written: \u pairs are not combined and lone
    // surrogates stay. A string without escapes is copied from the text in
    // one piece; one with escapes is decoded into a scratch buffer first.
    bool readString(std::u16string_view& out) {
        skipWhitespace();
        if (c_.pos >= c_.length || c_.text[c_.pos] != u'"') return false;
        const char16_t* const end = c_.text + c_.length;
        const char16_t* p = c_.text + c_.pos + 1;
        const char16_t* run = findQuoteOrBackslash(p, end);
        if (run == end) return false;
        if (*run == u'"') {
            out = keep(p, static_cast<std::size_t>(run - p));
            c_.pos = static_cast<std::size_t>(run + 1 - c_.text);
            return true;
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
        out = keep(scratch_.data(), scratch_.size());
        c_.pos = static_cast<std::size_t>(run + 1 - c_.text);
        return true;
    }

    // Members and items are gathered on a stack shared by every container of
    // the parse and moved into the arena when their container ends.
    JsonPtr object(int depth) {
        ++c_.pos;  // '{'
        auto obj = node(Kind::Object);
        skipWhitespace();
        if (c_.pos < c_.length && c_.text[c_.pos] == u'}') {
            ++c_.pos;
            return obj;
        }
        const std::size_t base = members_.size();
        for (;;) {
            std::u16string_view key;
            if (!readString(key)) return nullptr;
            skipWhitespace();
            if (c_.pos >= c_.length || c_.text[c_.pos] != u':') return nullptr;
            ++c_.pos;
            JsonPtr member = value(depth + 1);
            if (!member) return nullptr;
            members_.push_back(JsonMember{key, std::move(member)});
            skipWhitespace();
            if (c_.pos >= c_.length) return nullptr;
            const char16_t ch = c_.text[c_.pos++];
            if (ch == u'}') break;
            if (ch != u',') return nullptr;
        }
        obj->members = keepList(members_, base);
        return obj;
    }

    JsonPtr array(int depth) {
        ++c_.pos;  // '['
        auto arr = node(Kind::Array);
        skipWhitespace();
        if (c_.pos < c_.length && c_.text[c_.pos] == u']') {
            ++c_.pos;
            return arr;
        }
        const std::size_t base = items_.size();
        for (;;) {
            JsonPtr item = value(depth + 1);
            if (!item) return nullptr;
            items_.push_back(std::move(item));
            skipWhitespace();
            if (c_.pos >= c_.length) return nullptr;
            const char16_t ch = c_.text[c_.pos++];
            if (ch == u']') break;
            if (ch != u',') return nullptr;
        }
        arr->items = keepList(items_, base);
        return arr;
    }

    JsonCursor& c_;
    NodeArena* arena_;  // one reference, released with the parser
    std::vector<JsonMember> members_;
    std::vector<JsonPtr> items_;
    std::u16string scratch_;
};

void skipWhitespace(JsonCursor& c) {
    while (c.pos < c.length && isAsciiWhitespace(c.text[c.pos])) ++c.pos;
}

}  // namespace

// The lists were built in the arena by keepList; their entries are destroyed
// here, the memory goes with the arena.
JsonValue::~JsonValue() {
    std::destroy(items.begin(), items.end());
    std::destroy(members.begin(), members.end());
}

JsonPtr parseJsonValue(JsonCursor& c, int depth) {
    Parser parser(c);
    return parser.value(depth);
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
    case Kind::String: return std::u16string(value->string);
    case Kind::Number: return std::u16string(value->numberText);
    case Kind::Boolean: return value->boolean ? std::u16string(u"true") : std::u16string(u"false");
    default: return std::nullopt;
    }
}

}  // namespace viewer
