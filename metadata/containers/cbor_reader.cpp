#include "metadata/containers/cbor_reader.h"

namespace viewer {

namespace {

constexpr std::uint8_t kMajorUnsigned = 0, kMajorNegative = 1, kMajorBytes = 2, kMajorText = 3, kMajorArray = 4,
                       kMajorMap = 5, kMajorTag = 6, kMajorSimple = 7;
// Additional-information values of the initial byte.
constexpr std::uint8_t kOneByteArgument = 24, kEightByteArgument = 27, kIndefinite = 31;
constexpr std::uint8_t kHalfFloat = 25;
// A simple value written in the two-byte form must not be one the one-byte
// form holds (RFC 8949, 3.3): such bytes are not well-formed.
constexpr std::uint64_t kFirstTwoByteSimple = 32;

struct Head {
    std::uint8_t major = 0;
    std::uint8_t info = 0;
    std::uint64_t argument = 0;
};

std::optional<Head> readHead(ByteCursor& cursor) {
    const auto initial = readU8(cursor);
    if (!initial) return std::nullopt;
    Head head{static_cast<std::uint8_t>(*initial >> 5), static_cast<std::uint8_t>(*initial & 0x1F), 0};
    if (head.info < kOneByteArgument) {
        head.argument = head.info;
        return head;
    }
    // 28 to 30 are reserved; 31 is an indefinite length or a "break", neither
    // of which a manifest needs, and both would let a stream run unbounded.
    if (head.info > kEightByteArgument) return std::nullopt;
    const std::size_t width = std::size_t{1} << (head.info - kOneByteArgument);
    const auto bytes = readBytes(cursor, width);
    if (!bytes) return std::nullopt;
    for (std::uint8_t b : *bytes) head.argument = head.argument << 8 | b;
    return head;
}

std::optional<CborItem> readItem(ByteCursor& cursor, int depth);

// Checks `pairs` x `perEntry` items and returns the span they take. The count
// comes from the file and may be anything: each item takes at least one byte,
// so the loop ends when the bytes do.
std::optional<std::span<const std::uint8_t>> readMembers(ByteCursor& cursor, std::uint64_t count, int perEntry,
                                                         int depth) {
    const std::size_t start = cursor.pos;
    for (std::uint64_t i = 0; i < count; ++i) {
        for (int k = 0; k < perEntry; ++k) {
            if (!readItem(cursor, depth + 1)) return std::nullopt;
        }
    }
    return cursor.bytes.subspan(start, cursor.pos - start);
}

std::optional<CborItem> readItem(ByteCursor& cursor, int depth) {
    for (;;) {
        if (depth > kMaxCborDepth) return std::nullopt;
        const auto head = readHead(cursor);
        if (!head) return std::nullopt;
        CborItem item;
        item.argument = head->argument;
        switch (head->major) {
        case kMajorUnsigned:
            item.type = CborType::Unsigned;
            return item;
        case kMajorNegative:
            item.type = CborType::Negative;
            return item;
        case kMajorBytes:
        case kMajorText: {
            if (head->argument > remaining(cursor)) return std::nullopt;
            item.type = head->major == kMajorBytes ? CborType::Bytes : CborType::Text;
            item.content = *readBytes(cursor, static_cast<std::size_t>(head->argument));
            return item;
        }
        case kMajorArray:
        case kMajorMap: {
            const bool map = head->major == kMajorMap;
            const auto members = readMembers(cursor, head->argument, map ? 2 : 1, depth);
            if (!members) return std::nullopt;
            item.type = map ? CborType::Map : CborType::Array;
            item.content = *members;
            return item;
        }
        case kMajorTag:
            // A tag (a date, a URI, ...) says how to read the item after it;
            // the item itself is what is wanted. Each tag counts as a level so
            // that a run of tags ends at the same limit.
            ++depth;
            continue;
        case kMajorSimple:
        default:
            if (head->info >= kHalfFloat) {
                item.type = CborType::Float;
            } else {
                if (head->info == kOneByteArgument && head->argument < kFirstTwoByteSimple) return std::nullopt;
                item.type = CborType::Simple;
            }
            return item;
        }
    }
}

}  // namespace

std::optional<CborItem> readCborItem(ByteCursor& cursor) { return readItem(cursor, 0); }

std::optional<CborItem> readCborDocument(std::span<const std::uint8_t> bytes) {
    ByteCursor cursor{bytes, 0};
    const auto item = readCborItem(cursor);
    if (!item || remaining(cursor) != 0) return std::nullopt;
    return item;
}

CborItems cborItems(const CborItem& container) {
    if (container.type != CborType::Array && container.type != CborType::Map) return {};
    // A map's pair count was checked against its bytes, so doubling it cannot
    // overflow: it is at most half the size of the input.
    return CborItems{ByteCursor{container.content, 0},
                     container.type == CborType::Map ? container.argument * 2 : container.argument};
}

std::optional<CborItem> nextCborItem(CborItems& items) {
    if (items.left == 0) return std::nullopt;
    --items.left;
    return readCborItem(items.cursor);
}

std::optional<CborItem> cborMember(const CborItem& map, std::string_view key) {
    if (map.type != CborType::Map) return std::nullopt;
    CborItems members = cborItems(map);
    while (const auto name = nextCborItem(members)) {
        const auto value = nextCborItem(members);
        if (!value) return std::nullopt;
        if (name->type == CborType::Text && bytesEqual(name->content, key)) return value;
    }
    return std::nullopt;
}

std::optional<std::string_view> cborText(const std::optional<CborItem>& item) {
    if (!item || item->type != CborType::Text) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(item->content.data()), item->content.size());
}

}  // namespace viewer
