// The description parsers: Midjourney's (prompt, "--" parameters, job id)
// and Draw Things' (prompt, "-" negative, settings line), over one text.
#include "fuzz/fuzz_support.h"
#include "metadata/generators/description_generators.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const std::u16string text = fuzz::textOf(fuzz::bytesOf(data, size));
    // A fixed author gives the check of the last setting a known value to compare with.
    const std::u16string_view author = u"author";
    if (const auto info = readMidjourneyDescription(text, author)) {
        FUZZ_CHECK(info->generator == kMidjourneyGenerator);
        // The lower bound comes first because size() - 2 would wrap with fewer than two settings.
        FUZZ_CHECK(info->settings.size() >= 2 && info->settings.size() <= kMaxListEntries);
        const SettingEntry& job = info->settings[info->settings.size() - 2];
        FUZZ_CHECK(job.key == u"Job ID" && job.value.size() == 36);
        FUZZ_CHECK(info->settings.back().key == u"Author" && info->settings.back().value == author);
        FUZZ_CHECK(info->prompt.size() < text.size());
        // Leaves out the closing Job ID and Author: with 5 settings, entries 0 to 2 are checked.
        // Adding 2 to i avoids an unsigned subtraction.
        for (std::size_t i = 0; i + 2 < info->settings.size(); ++i) {
            FUZZ_CHECK(!info->settings[i].key.empty());
            FUZZ_CHECK(info->settings[i].key.size() + info->settings[i].value.size() < text.size());
        }
    }
    // This parser returns a plain value, not an optional, so its limits are checked for every
    // input; an empty text must give two empty prompts.
    const GenerationInfo drawThings = readDrawThingsDescription(text);
    FUZZ_CHECK(drawThings.prompt.size() + drawThings.negativePrompt.size() <= text.size());
    FUZZ_CHECK(drawThings.settings.size() <= kMaxListEntries);
    return 0;
}
