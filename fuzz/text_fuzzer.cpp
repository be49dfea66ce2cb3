// toWide and toUtf8: reading never fails, and what was read as UTF-8 writes
// back to the same bytes.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto bytes = fuzz::bytesOf(data, size);
    const std::u16string wide = toWide(bytes);
    std::u16string strict;
    if (decodeUtf8Strict(bytes, strict)) {
        FUZZ_CHECK(strict == wide);
        const std::string back = toUtf8(wide);
        FUZZ_CHECK(back.size() == size && std::equal(back.begin(), back.end(), data,
                                                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    } else {
        // The ISO 8859-1 fallback: one unit per byte, value kept.
        FUZZ_CHECK(wide.size() == size);
        for (std::size_t i = 0; i < size; ++i) FUZZ_CHECK(wide[i] == data[i]);
        (void)toUtf8(wide);  // Latin-1 units are all encodable
    }

    // Raw bytes as UTF-16: toUtf8 either raises its message or writes UTF-8
    // that reads back to the same units.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    try {
        const std::string utf8 = toUtf8(units);
        std::u16string again;
        FUZZ_CHECK(decodeUtf8Strict(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()), again));
        FUZZ_CHECK(again == units);
    } catch (const std::runtime_error& error) {
        fuzz::requireKnownMessage(error, {kInvalidTextForSaveMessage});
    }

    const std::u16string trimmed = trimWhitespace(wide);
    if (!trimmed.empty()) FUZZ_CHECK(!isAsciiWhitespace(trimmed.front()) && !isAsciiWhitespace(trimmed.back()));
    return 0;
}
