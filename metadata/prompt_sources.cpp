/*
 * Flattens one image's generation information into a list of prompt and negative pairs, then
 * answers questions about that list. buildPromptSources reads the settings twice: first for the
 * fixed names in table order, then for whatever other prompt-like settings remain. The later
 * functions work on the finished list by index and tie a source to its selector kind through its
 * key string alone. No state is kept between calls, so an index means something only for the list
 * it came from.
 */
#include "metadata/prompt_sources.h"

#include <algorithm>
#include <string>

#include "core/ascii_case.h"

namespace viewer {
namespace {

struct FixedSource {
    std::u16string_view label;
    std::u16string_view promptKey;
    std::u16string_view negativeKey;  // empty: this kind has no negative text
    std::u16string_view key;
};

// A promptKey ending in "prompt" must also stand lower-cased in kFixedSourceKeysLower; without its
// entry there, "TIPO prompt" would be listed a second time by the suffix pass.
constexpr FixedSource kFixedSources[] = {
    {u"元入力・抽選前", u"Template", u"Negative Template", u"template"},
    {u"Hires", u"Hires prompt", u"Hires negative prompt", u"hires"},
    {u"TIPO", u"TIPO prompt", u"TIPO negative prompt", u"tipo"},
    {u"TIPO自然文（nl prompt）", u"TIPO nl prompt", u"", u"other"},
    {u"Original Prompt", u"Original prompt", u"Original negative prompt", u"other"},
};

// Lower-cased keys already taken by a fixed source; they never become an
// "other" source a second time, whatever their letter case.
constexpr std::u16string_view kFixedSourceKeysLower[] = {
    u"template",    u"negative template",    u"hires prompt",
    u"hires negative prompt", u"tipo prompt", u"tipo negative prompt",
    u"tipo nl prompt", u"original prompt", u"original negative prompt",
};

constexpr std::u16string_view kPromptSuffix = u"prompt";
constexpr std::u16string_view kCharacterLabel = u"キャラクター";
constexpr std::u16string_view kGeneratedTextInputLabel = u"テキスト生成の入力";
constexpr std::u16string_view kNegativeWord = u"negative";

bool isFixedSourceKey(std::u16string_view lowerKey) {
    return std::find(std::begin(kFixedSourceKeysLower), std::end(kFixedSourceKeysLower), lowerKey) !=
           std::end(kFixedSourceKeysLower);
}

}  // namespace

// The first match decides even when its value is empty, so a later repeat is not consulted, and
// callers cannot tell an empty setting from an absent one.
std::u16string findSettingValue(const GenerationInfo& info, std::u16string_view name) {
    for (const SettingEntry& entry : info.settings) {
        if (equalsIgnoringAsciiCase(entry.key, name)) return entry.value;
    }
    return {};
}

std::vector<PromptSource> buildPromptSources(const std::optional<GenerationInfo>& info) {
    std::vector<PromptSource> sources;
    if (!info) return sources;
    // Added even when both texts are empty, so index 0 exists whenever there is information.
    sources.push_back({u"生成後", info->prompt, info->negativePrompt, std::u16string(kGeneratedSourceKey)});

    for (const FixedSource& fixed : kFixedSources) {
        std::u16string prompt = findSettingValue(*info, fixed.promptKey);
        std::u16string negative = fixed.negativeKey.empty() ? std::u16string() : findSettingValue(*info, fixed.negativeKey);
        if (prompt.empty() && negative.empty()) continue;
        sources.push_back({std::u16string(fixed.label), std::move(prompt), std::move(negative), std::u16string(fixed.key)});
    }

    for (const SettingEntry& entry : info->settings) {
        const std::u16string lower = lowerAscii(entry.key);
        // This also drops repeats: of two "Hires prompt" settings only the first is shown, through
        // the fixed pass.
        if (isFixedSourceKey(lower)) continue;
        if (!lower.ends_with(kPromptSuffix) || entry.value.empty()) continue;
        // Each setting becomes its own source with one side filled: "Face prompt" and "Face
        // negative prompt" give two sources, not one pair.
        const bool isNegative = lower.find(kNegativeWord) != std::u16string::npos;
        PromptSource source{entry.key, {}, {}, u"other"};
        (isNegative ? source.negative : source.prompt) = entry.value;
        sources.push_back(std::move(source));
    }

    for (const CharacterPrompt& character : info->characterPrompts) {
        std::u16string label(kCharacterLabel);
        for (char digit : std::to_string(character.number)) label += static_cast<char16_t>(digit);
        sources.push_back({std::move(label), character.prompt, character.negative, u"other"});
    }
    for (const std::u16string& request : info->generatedTextInputs) {
        sources.push_back({std::u16string(kGeneratedTextInputLabel), request, {}, u"other"});
    }
    return sources;
}

// The loop stops before "other", which reaches index 4 by the same fallback as an unknown key.
std::size_t sourceKindIndex(std::u16string_view key) {
    for (std::size_t i = 0; i < kOtherSourceKind; ++i) {
        if (kSourceKindKeys[i] == key) return i;
    }
    return kOtherSourceKind;
}

// Several sources can share the key "other"; remembering it selects the first of them.
std::size_t rememberedSourceIndex(const std::vector<PromptSource>& sources, std::u16string_view rememberedKey) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].key == rememberedKey) return i;
    }
    return 0;
}

std::vector<std::size_t> sourcesOfKind(const std::vector<PromptSource>& sources, std::size_t kind) {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sourceKindIndex(sources[i].key) == kind) indexes.push_back(i);
    }
    return indexes;
}

// The pointer refers into the caller's vector and dangles once that vector is changed or
// destroyed.
const PromptSource* shownSource(const std::vector<PromptSource>& sources, std::size_t selected) {
    return selected < sources.size() ? &sources[selected] : nullptr;
}

}  // namespace viewer
