/*
 * Pairs each character's prompt with its negative from two parallel caption lists in a parsed
 * NovelAI comment. The prompt list leads: without it the result is empty, while a missing negative
 * list only leaves the negatives blank. Entries are matched by index, so nothing may be filtered
 * out before the pairing.
 */
#include "metadata/generators/novelai_characters.h"

#include <algorithm>
#include <string>

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

// request.<member>.caption.char_captions, when each step is what it should be.
const JsonValue* characterCaptions(const JsonValue* comment, std::u16string_view member) {
    const JsonValue* request = findMember(comment, member);
    const JsonValue* list = findMember(findMember(request, u"caption"), u"char_captions");
    return list && list->kind() == Kind::Array ? list : nullptr;
}

std::optional<std::u16string_view> captionText(const JsonValue& entry) { return stringMember(&entry, u"char_caption"); }

}  // namespace

std::vector<CharacterPrompt> readNovelAiCharacterPrompts(const JsonValue* comment) {
    std::vector<CharacterPrompt> characters;
    const JsonValue* prompts = characterCaptions(comment, u"v4_prompt");
    if (!prompts) return characters;
    const JsonValue* negatives = characterCaptions(comment, u"v4_negative_prompt");
    const std::span<const JsonValue> negativeItems = negatives ? negatives->items() : std::span<const JsonValue>();

    // The cap counts list positions examined, including those skipped below.
    const std::size_t count = std::min(prompts->items().size(), kMaxCharacterCaptions);
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<std::u16string_view> prompt = captionText(prompts->items()[i]);
        if (!prompt) continue;
        // The negative list may be shorter, so the index is checked before use.
        const std::optional<std::u16string_view> negative =
            i < negativeItems.size() ? captionText(negativeItems[i]) : std::nullopt;
        if (prompt->empty() && (!negative || negative->empty())) continue;
        // With three entries whose second is blank, the results are numbered 1 and 3.
        characters.push_back({i + 1, std::u16string(*prompt), std::u16string(negative.value_or(u""))});
    }
    return characters;
}

}  // namespace viewer
