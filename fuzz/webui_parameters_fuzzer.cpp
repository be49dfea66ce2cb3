// parseWebUiParameters over one decoded text.
#include "fuzz/fuzz_support.h"
#include "metadata/generators/generator_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const std::u16string text = fuzz::textOf(fuzz::bytesOf(data, size));
    const auto info = parseWebUiParameters(text);
    if (!info) return 0;
    // Only a text with a settings line is accepted, and "Steps" is its first key.
    FUZZ_CHECK(text.find(u"Steps: ") != std::u16string::npos);
    FUZZ_CHECK(info->generator == u"Stable Diffusion WebUI");
    FUZZ_CHECK(!info->settings.empty() && info->settings.front().key == u"Steps");
    FUZZ_CHECK(info->settings.size() <= kMaxListEntries);
    for (const SettingEntry& setting : info->settings) FUZZ_CHECK(!setting.key.empty());
    FUZZ_CHECK(trimWhitespace(info->prompt) == info->prompt);
    FUZZ_CHECK(trimWhitespace(info->negativePrompt) == info->negativePrompt);
    return 0;
}
