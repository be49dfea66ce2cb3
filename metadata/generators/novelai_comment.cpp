// NovelAI "Comment" JSON: the request object with "prompt", "uc" (the
// negative prompt) and every request setting as a flat member.
#include "metadata/generators/generator_parsers.h"

#include "core/text.h"
#include "metadata/generators/novelai_characters.h"

namespace viewer {

namespace {

constexpr std::u16string_view kNovelAiGenerator = u"NovelAI";

}  // namespace

std::optional<GenerationInfo> readNovelAiComment(std::u16string_view comment, std::u16string_view description) {
    const JsonPtr root = parseJsonLimited(comment);
    if (!root || root->kind() != JsonValue::Kind::Object) return std::nullopt;

    GenerationInfo info;
    info.generator = kNovelAiGenerator;

    // Newer requests carry the prompt as a structure; then the plain-text
    // Description chunk is the prompt the user wrote.
    const std::optional<std::u16string_view> prompt = stringMember(root.get(), u"prompt");
    info.prompt = prompt ? std::u16string(*prompt) : trimWhitespace(description);
    info.negativePrompt = stringMember(root.get(), u"uc").value_or(u"");

    for (const JsonMember& member : root->members()) {
        if (member.key() == u"prompt" || member.key() == u"uc") continue;
        // Nested request data (arrays, objects) and nulls are not settings.
        std::optional<std::u16string> text = scalarText(&member.value());
        if (!text || text->empty()) continue;
        if (info.settings.size() >= kMaxListEntries) break;
        info.settings.push_back(SettingEntry{std::u16string(member.key()), std::move(*text)});
    }
    info.characterPrompts = readNovelAiCharacterPrompts(root.get());
    return info;
}

}  // namespace viewer
