// Fooocus and RuinedFooocus write their parameters into the "parameters" text
// as JSON instead of WebUI's infotext. Fooocus marks its own scheme with a
// "fooocus_scheme" text beside it and a "metadata_scheme" member; RuinedFooocus
// names itself in its "software" member.
#include <array>

#include "metadata/generators/json_generators.h"
#include "metadata/generators/setting_labels.h"

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

// "resolution" has no entry because readFooocus turns it into the size itself.
constexpr std::array<SettingLabel, 10> kFooocusLabels = {{
    {u"steps", u"Steps"},
    {u"guidance_scale", u"CFG scale"},
    {u"seed", u"Seed"},
    {u"sampler", u"Sampler"},
    {u"scheduler", u"Schedule type"},
    {u"base_model", u"Model"},
    {u"base_model_hash", u"Model hash"},
    {u"vae", u"VAE"},
    {u"clip_skip", u"Clip skip"},
    {u"version", u"Version"},
}};

// The spellings differ from the Fooocus table ("cfg", "sampler_name", "base_model_name"), so the
// two tables can't be merged. Width and height are handed over separately in readRuinedFooocus.
constexpr std::array<SettingLabel, 8> kRuinedLabels = {{
    {u"steps", u"Steps"},
    {u"cfg", u"CFG scale"},
    {u"seed", u"Seed"},
    {u"sampler_name", u"Sampler"},
    {u"scheduler", u"Schedule type"},
    {u"base_model_name", u"Model"},
    {u"base_model_hash", u"Model hash"},
    {u"clip_skip", u"Clip skip"},
}};
constexpr std::array<std::u16string_view, 2> kRuinedSkip = {u"Prompt", u"Negative"};

// True for one or more ASCII digits. Refusing the empty string is what rejects a tuple with a
// missing side, such as "(, 768)".
bool isDigits(std::u16string_view s) {
    if (s.empty()) return false;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// Fooocus writes the size as a Python tuple of width and height, "(768, 1280)".
std::optional<std::u16string> fooocusSize(std::u16string_view resolution) {
    // The length test has to come first, since front() and back() are undefined on an empty view.
    if (resolution.size() < 2 || resolution.front() != u'(' || resolution.back() != u')') return std::nullopt;
    const std::u16string_view inner = resolution.substr(1, resolution.size() - 2);
    // For "(768, 1280)" the inner text is "768, 1280" and the separator is at 3, so the sides are
    // "768" and "1280" and the result is "768x1280". Three numbers fail as well, because the
    // height would then be "2, 3".
    const std::size_t comma = inner.find(u", ");
    if (comma == std::u16string_view::npos) return std::nullopt;
    const std::u16string_view width = inner.substr(0, comma);
    const std::u16string_view height = inner.substr(comma + 2);
    if (!isDigits(width) || !isDigits(height)) return std::nullopt;
    return std::u16string(width) + u"x" + std::u16string(height);
}

// The caller must pass a non-null object, as root is dereferenced unchecked. Both prompts are
// copied into the result.
std::optional<GenerationInfo> readFooocus(const JsonValue* root, std::u16string_view prompt, std::u16string_view negative) {
    GenerationInfo info;
    info.generator = kFooocusGenerator;
    info.prompt = prompt;
    info.negativePrompt = negative;
    for (const JsonMember& member : root->members()) {
        if (member.key() == u"prompt" || member.key() == u"negative_prompt") continue;
        std::optional<std::u16string> text = scalarText(&member.value());
        if (!text) continue;  // the expanded prompt lists, the LoRA list
        // "resolution" becomes "Size" where it stands in the member order.
        if (member.key() == u"resolution") {
            // A resolution that isn't such a tuple falls through and is kept as plain text. That
            // works because fooocusSize builds a new string and leaves *text intact.
            if (std::optional<std::u16string> size = fooocusSize(*text)) {
                appendSetting(info.settings, kSizeLabel, std::move(*size));
                continue;
            }
        }
        appendSetting(info.settings, labelOf(member.key(), kFooocusLabels), std::move(*text));
    }
    return info;
}

std::optional<GenerationInfo> readRuinedFooocus(const JsonValue* root) {
    GenerationInfo info;
    info.generator = kRuinedFooocusGenerator;
    // A missing or non-string prompt becomes empty text and does not reject the file, since
    // "software" has already identified the generator.
    info.prompt = stringMember(root, u"Prompt").value_or(u"");
    info.negativePrompt = stringMember(root, u"Negative").value_or(u"");
    appendJsonSettings(root, {kRuinedLabels, kRuinedSkip, u"width", u"height"}, info.settings);
    return info;
}

}  // namespace

// Tries Fooocus first, then RuinedFooocus. The string views taken here depend on root, which dies
// on return, so the readers return only owned strings.
std::optional<GenerationInfo> readFooocusParameters(std::u16string_view json, bool hasSchemeText) {
    const JsonPtr root = parseJsonLimited(json);
    if (!root || root->kind() != Kind::Object) return std::nullopt;
    const std::optional<std::u16string_view> prompt = stringMember(root.get(), u"prompt");
    const std::optional<std::u16string_view> negative = stringMember(root.get(), u"negative_prompt");
    // Presence counts, not content: an empty negative prompt still qualifies. An absent
    // "metadata_scheme" compares unequal to the name.
    if (prompt && negative && (hasSchemeText || stringMember(root.get(), u"metadata_scheme") == u"fooocus")) {
        return readFooocus(root.get(), *prompt, *negative);
    }
    const std::optional<std::u16string_view> software = stringMember(root.get(), u"software");
    if (software && software->find(u"RuinedFooocus") != std::u16string_view::npos) return readRuinedFooocus(root.get());
    return std::nullopt;
}

}  // namespace viewer
