// wildcardReferences over one decoded prompt text.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "metadata/detail_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const std::u16string text = fuzz::textOf(fuzz::bytesOf(data, size));
    const std::vector<std::u16string> references = wildcardReferences(text);
    FUZZ_CHECK(references.size() <= kMaxWildcardReferences);
    for (std::size_t i = 0; i < references.size(); ++i) {
        const std::u16string& reference = references[i];
        // Even "___" passes both the prefix and the suffix test, because they may overlap. Five
        // units keep the two markers apart and leave at least one unit between them, so the substr
        // below cannot wrap.
        FUZZ_CHECK(reference.size() >= 5 && reference.starts_with(u"__") && reference.ends_with(u"__"));
        const std::u16string_view name = std::u16string_view(reference).substr(2, reference.size() - 4);
        FUZZ_CHECK(name.size() >= 1 && name.size() <= kMaxWildcardNameUnits);
        FUZZ_CHECK(name.find_first_of(u"\r\n") == std::u16string_view::npos);
        FUZZ_CHECK(text.find(reference) != std::u16string::npos);
        // Each reference is compared only with the later ones, which covers every pair once; a
        // repeated wildcard in the prompt must appear once in the list.
        FUZZ_CHECK(std::find(references.begin() + static_cast<std::ptrdiff_t>(i) + 1, references.end(), reference) ==
                   references.end());
    }
    return 0;
}
