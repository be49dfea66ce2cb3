#include "metadata/generators/novelai_characters.h"

#include <algorithm>
#include <string>

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

// request.<member>.caption.char_captions, when each step is what it should be.
JsonPtr characterCaptions(const JsonPtr& comment, std::u16string_view member) {
    const JsonPtr request = findMember(comment, member);
    const JsonPtr caption = request && request->kind == Kind::Object ? findMember(request, u"caption") : nullptr;
    const JsonPtr list = caption && caption->kind == Kind::Object ? findMember(caption, u"char_captions") : nullptr;
    return list && list->kind == Kind::Array ? list : nullptr;
}

const std::u16string_view* captionText(const JsonPtr& entry) {
    if (!entry || entry->kind != Kind::Object) return nullptr;
    const JsonPtr caption = findMember(entry, u"char_caption");
    return caption && caption->kind == Kind::String ? &caption->string : nullptr;
}

}  // namespace

std::vector<CharacterPrompt> readNovelAiCharacterPrompts(const JsonPtr& comment) {
    std::vector<CharacterPrompt> characters;
    if (!comment || comment->kind != Kind::Object) return characters;
    const JsonPtr prompts = characterCaptions(comment, u"v4_prompt");
    if (!prompts) return characters;
    const JsonPtr negatives = characterCaptions(comment, u"v4_negative_prompt");

    const std::size_t count = std::min(prompts->items.size(), kMaxCharacterCaptions);
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string_view* prompt = captionText(prompts->items[i]);
        if (!prompt) continue;
        const std::u16string_view* negative =
            negatives && i < negatives->items.size() ? captionText(negatives->items[i]) : nullptr;
        if (prompt->empty() && (!negative || negative->empty())) continue;
        characters.push_back({i + 1, std::u16string(*prompt), negative ? std::u16string(*negative) : std::u16string()});
    }
    return characters;
}

}  // namespace viewer
