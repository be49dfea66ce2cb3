// parseJson, parseJsonLimited and parseJsonValue over text decoded the way the
// readers decode it (toWide) and over the raw bytes taken as UTF-16 units,
// which reaches lone surrogates and other units UTF-8 cannot carry. Every
// result is compared with a plain reader of the same grammar.
#include "core/json.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_reference.h"

namespace {

using viewer::JsonPtr;
using viewer::JsonValue;

// Depth of the deepest value; the top-level value is at depth 0.
int depthOf(const JsonValue& value, int depth) {
    FUZZ_CHECK(depth <= viewer::kMaxJsonDepth);
    int deepest = depth;
    if (value.kind() == JsonValue::Kind::Array) {
        for (const JsonValue& item : value.items()) deepest = std::max(deepest, depthOf(item, depth + 1));
    } else if (value.kind() == JsonValue::Kind::Object) {
        for (const auto& member : value.members()) deepest = std::max(deepest, depthOf(member.value(), depth + 1));
    } else if (value.kind() == JsonValue::Kind::Number) {
        FUZZ_CHECK(!value.numberText().empty());
    }
    return deepest;
}

void parseAll(std::u16string_view text) {
    const JsonPtr whole = viewer::parseJson(text);
    if (whole) depthOf(*whole, 0);
    // Below the size limit the limited parse is the same parse.
    const JsonPtr limited = viewer::parseJsonLimited(text);
    FUZZ_CHECK((whole == nullptr) == (limited == nullptr));

    viewer::JsonCursor cursor{text.data(), text.size(), 0};
    const JsonPtr first = viewer::parseJsonValue(cursor, 0);
    if (first) {
        FUZZ_CHECK(cursor.pos <= text.size());
        depthOf(*first, 0);
    }
    viewer::fuzz::ReferenceReader reference(text, 0);
    viewer::fuzz::ReferenceValue expected;
    const bool accepted = reference.value(0, expected);
    FUZZ_CHECK(accepted == (first != nullptr));
    if (first) {
        FUZZ_CHECK(viewer::fuzz::sameTree(*first, expected));
        FUZZ_CHECK(cursor.pos == reference.pos());
    }
    // A whole-text parse succeeds only where the first value parses.
    if (whole) FUZZ_CHECK(first != nullptr);

    // With every list counted before the parse builds it in place: the same
    // tree, or none.
    viewer::JsonCursor countedCursor{text.data(), text.size(), 0, true};
    const JsonPtr counted = viewer::parseJsonValue(countedCursor, 0);
    FUZZ_CHECK((counted != nullptr) == accepted);
    if (counted) {
        FUZZ_CHECK(viewer::fuzz::sameTree(*counted, expected));
        FUZZ_CHECK(countedCursor.pos == reference.pos());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    parseAll(viewer::fuzz::textOf(viewer::fuzz::bytesOf(data, size)));
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    parseAll(units);
    return 0;
}
