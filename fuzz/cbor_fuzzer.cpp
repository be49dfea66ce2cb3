// readCborDocument, then every nested item visited. A read item must lie
// inside the bytes it was read from, its members inside it, nesting within
// the limit, and a map must hold its pairs whole.
#include "fuzz/fuzz_support.h"
#include "metadata/containers/cbor_reader.h"

namespace {

using namespace viewer;

bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void visit(const CborItem& item, std::span<const std::uint8_t> within, int depth) {
    FUZZ_CHECK(depth <= kMaxCborDepth);
    FUZZ_CHECK(inside(item.content, within));
    if (item.type == CborType::Bytes || item.type == CborType::Text) FUZZ_CHECK(item.content.size() == item.argument);
    if (item.type != CborType::Array && item.type != CborType::Map) return;
    CborItems members = cborItems(item);
    std::uint64_t seen = 0;
    while (const auto member = nextCborItem(members)) {
        visit(*member, item.content, depth + 1);
        ++seen;
    }
    // An item that was read whole has exactly the members it counts, and nothing after them.
    FUZZ_CHECK(seen == (item.type == CborType::Map ? item.argument * 2 : item.argument));
    FUZZ_CHECK(remaining(members.cursor) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::bytesOf(data, size);
    if (const auto item = readCborDocument(bytes)) visit(*item, bytes, 0);
    return 0;
}
