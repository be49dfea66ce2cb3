// readNovelAiComment. The input is the Comment text, optionally followed by a
// zero byte and the Description text.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "metadata/generators/generator_parsers.h"
#include "metadata/generators/novelai_characters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto bytes = fuzz::bytesOf(data, size);
    const auto split = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const auto commentBytes = bytes.first(static_cast<std::size_t>(split - bytes.begin()));
    const auto descriptionBytes = split == bytes.end() ? bytes.last(0) : bytes.subspan(commentBytes.size() + 1);
    const std::u16string comment = fuzz::textOf(commentBytes);
    const std::u16string description = fuzz::textOf(descriptionBytes);

    const auto info = readNovelAiComment(comment, description);
    if (!info) return 0;
    FUZZ_CHECK(info->generator == u"NovelAI");
    FUZZ_CHECK(info->settings.size() <= kMaxListEntries);
    for (const SettingEntry& setting : info->settings) {
        FUZZ_CHECK(setting.key != u"prompt" && setting.key != u"uc");
        FUZZ_CHECK(!setting.value.empty());
    }
    // Characters: numbered by their place among the first 32 entries, in
    // order, none without text.
    FUZZ_CHECK(info->characterPrompts.size() <= kMaxCharacterCaptions);
    std::size_t previous = 0;
    for (const CharacterPrompt& character : info->characterPrompts) {
        FUZZ_CHECK(character.number > previous && character.number <= kMaxCharacterCaptions);
        FUZZ_CHECK(!character.prompt.empty() || !character.negative.empty());
        previous = character.number;
    }
    return 0;
}
