// InvokeAI's PNG texts. Version 3 and later write "invokeai_metadata", one
// flat JSON object of the generation parameters; version 2 wrote
// "sd-metadata" (JSON with the parameters under "image") and "Dream", the
// command line that would repeat the generation:
//   "a prompt [negative words]" -s 50 -S 2980747362 -W 512 -H 768 -C 5 -A k_lms
#include <array>

#include "core/text.h"
#include "metadata/generators/json_generators.h"
#include "metadata/generators/setting_labels.h"

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

constexpr std::array<SettingLabel, 7> kMetadataLabels = {{
    {u"steps", u"Steps"},
    {u"cfg_scale", u"CFG scale"},
    {u"seed", u"Seed"},
    // InvokeAI's "scheduler" is the sampling method ("euler_a", "dpmpp_2m_k").
    {u"scheduler", u"Sampler"},
    {u"clip_skip", u"Clip skip"},
    {u"strength", u"Denoising strength"},
    {u"app_version", u"Version"},
}};
constexpr std::array<SettingLabel, 2> kMetadataNamedObjects = {{{u"model", u"Model"}, {u"vae", u"VAE"}}};
constexpr std::array<std::u16string_view, 2> kMetadataPrompts = {u"positive_prompt", u"negative_prompt"};

constexpr std::array<SettingLabel, 5> kSdImageLabels = {{
    {u"steps", u"Steps"},
    {u"cfg_scale", u"CFG scale"},
    {u"seed", u"Seed"},
    {u"sampler", u"Sampler"},
    {u"strength", u"Denoising strength"},
}};
constexpr std::array<std::u16string_view, 1> kSdImagePrompt = {u"prompt"};
constexpr std::array<SettingLabel, 3> kSdRootLabels = {{
    {u"model_weights", u"Model"},
    {u"model_hash", u"Model hash"},
    {u"app_version", u"Version"},
}};
constexpr std::array<std::u16string_view, 1> kSdRootSkip = {u"image"};

// Dream switches that mean what a WebUI setting means; -W and -H make "Size".
constexpr std::array<SettingLabel, 4> kDreamLabels = {{
    {u"-s", u"Steps"},
    {u"-S", u"Seed"},
    {u"-C", u"CFG scale"},
    {u"-A", u"Sampler"},
}};

JsonPtr parseObject(std::u16string_view json) {
    JsonPtr root = parseJsonLimited(json);
    return root && root->kind() == Kind::Object ? root : nullptr;
}

// "image.prompt" is a string, or a list of {prompt, weight} for a blend of
// prompts, which InvokeAI 2 writes as "text:weight" parts separated by spaces.
std::u16string sdPromptText(const JsonValue* prompt) {
    if (!prompt) return {};
    if (prompt->kind() == Kind::String) return std::u16string(prompt->string());
    std::vector<std::pair<std::u16string, std::optional<std::u16string>>> parts;
    for (const JsonValue& item : prompt->items()) {
        const std::optional<std::u16string_view> text = stringMember(&item, u"prompt");
        if (!text) continue;
        parts.emplace_back(*text, scalarText(findMember(&item, u"weight")));
    }
    if (parts.size() == 1) return parts.front().first;
    std::u16string out;
    for (const auto& [text, weight] : parts) {
        if (!out.empty()) out += u' ';
        out += text;
        if (weight) out += u':' + *weight;
    }
    return out;
}

bool isSwitch(std::u16string_view token) {
    if (token.size() < 2 || token[0] != u'-') return false;
    const char16_t c = token[1];
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

void splitBracketedNegative(std::u16string& prompt, std::u16string& negative) {
    std::u16string kept;
    std::u16string negatives;
    std::size_t i = 0;
    while (i < prompt.size()) {
        if (prompt[i] != u'[') {
            kept += prompt[i++];
            continue;
        }
        // The matching "]", nested brackets included; an unclosed "[" stays text.
        std::size_t depth = 0, j = i;
        for (; j < prompt.size(); ++j) {
            if (prompt[j] == u'[') ++depth;
            if (prompt[j] == u']' && --depth == 0) break;
        }
        if (j == prompt.size()) {
            kept.append(prompt, i, std::u16string::npos);
            break;
        }
        const std::u16string words = trimWhitespace(std::u16string_view(prompt).substr(i + 1, j - i - 1));
        if (!words.empty()) {
            if (!negatives.empty()) negatives += u", ";
            negatives += words;
        }
        i = j + 1;
        // "a [b] c" keeps one space between "a" and "c".
        if (!kept.empty() && kept.back() == u' ' && (i == prompt.size() || prompt[i] == u' ')) kept.pop_back();
    }
    prompt = trimWhitespace(kept);
    if (!negatives.empty()) {
        if (!negative.empty()) negative += u", ";
        negative += negatives;
    }
}

std::optional<GenerationInfo> readInvokeAiMetadata(std::u16string_view json) {
    const JsonPtr root = parseObject(json);
    if (!root) return std::nullopt;
    GenerationInfo info;
    info.generator = kInvokeAiGenerator;
    info.prompt = stringMember(root.get(), u"positive_prompt").value_or(u"");
    info.negativePrompt = stringMember(root.get(), u"negative_prompt").value_or(u"");
    appendJsonSettings(root.get(), {kMetadataLabels, kMetadataPrompts, u"width", u"height", kMetadataNamedObjects},
                       info.settings);
    return info;
}

std::optional<GenerationInfo> readInvokeAiSdMetadata(std::u16string_view json) {
    const JsonPtr root = parseObject(json);
    if (!root) return std::nullopt;
    const JsonValue* image = findMember(root.get(), u"image");
    GenerationInfo info;
    info.generator = kInvokeAiGenerator;
    info.prompt = sdPromptText(findMember(image, u"prompt"));
    splitBracketedNegative(info.prompt, info.negativePrompt);
    appendJsonSettings(image, {kSdImageLabels, kSdImagePrompt, u"width", u"height"}, info.settings);
    appendJsonSettings(root.get(), {kSdRootLabels, kSdRootSkip}, info.settings);
    return info;
}

std::optional<GenerationInfo> readInvokeAiDream(std::u16string_view text) {
    // The prompt is quoted; the switches follow the closing quote. Quotes inside
    // the prompt are possible, switch values never hold one, so the last quote closes.
    const std::size_t open = text.find_first_not_of(u" \t\r\n");
    if (open == std::u16string_view::npos || text[open] != u'"') return std::nullopt;
    const std::size_t close = text.rfind(u'"');
    if (close == open) return std::nullopt;

    GenerationInfo info;
    info.generator = kInvokeAiGenerator;
    info.prompt = std::u16string(text.substr(open + 1, close - open - 1));
    splitBracketedNegative(info.prompt, info.negativePrompt);

    // Switch and its values (one or more tokens, "-U 4 0.95"), in order.
    std::vector<std::pair<std::u16string, std::u16string>> switches;
    const std::u16string_view rest = text.substr(close + 1);
    std::size_t p = 0;
    while (p < rest.size()) {
        while (p < rest.size() && isAsciiWhitespace(rest[p])) ++p;
        std::size_t end = p;
        while (end < rest.size() && !isAsciiWhitespace(rest[end])) ++end;
        if (end == p) break;
        const std::u16string_view token = rest.substr(p, end - p);
        p = end;
        if (isSwitch(token)) {
            switches.emplace_back(std::u16string(token), std::u16string());
        } else if (!switches.empty()) {
            std::u16string& value = switches.back().second;
            if (!value.empty()) value += u' ';
            value += token;
        }
    }
    auto valueOf = [&](std::u16string_view name) -> const std::u16string* {
        for (const auto& [key, value] : switches) {
            if (key == name) return &value;
        }
        return nullptr;
    };
    const std::u16string* width = valueOf(u"-W");
    const std::u16string* height = valueOf(u"-H");
    const bool joinSize = width && height && !width->empty() && !height->empty();
    bool sizeDone = false;
    for (const auto& [key, value] : switches) {
        if (joinSize && (key == u"-W" || key == u"-H")) {
            if (!sizeDone) appendSetting(info.settings, kSizeLabel, *width + u"x" + *height);
            sizeDone = true;
            continue;
        }
        appendSetting(info.settings, labelOf(key, kDreamLabels), value);
    }
    return info;
}

}  // namespace viewer
