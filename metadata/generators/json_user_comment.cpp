// JSON that tools write into the EXIF UserComment (and into the pixels of a
// PNG): NovelAI's texts as one object, SwarmUI's parameters, or a ComfyUI
// prompt graph, bare or under "prompt".
#include <array>

#include "metadata/generators/generator_parsers.h"
#include "metadata/generators/json_generators.h"
#include "metadata/generators/setting_labels.h"

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

// NovelAI's request keys that mean what a WebUI setting means.
constexpr std::array<SettingLabel, 6> kNovelAiLabels = {{
    {u"steps", u"Steps"},
    {u"scale", u"CFG scale"},
    {u"seed", u"Seed"},
    {u"sampler", u"Sampler"},
    {u"noise_schedule", u"Schedule type"},
    {u"strength", u"Denoising strength"},
}};

// The prompt graph reader's keys (its "size" is already width x height).
constexpr std::array<SettingLabel, 9> kComfyLabels = {{
    {u"seed", u"Seed"},
    {u"noise_seed", u"Seed"},
    {u"steps", u"Steps"},
    {u"cfg", u"CFG scale"},
    {u"sampler_name", u"Sampler"},
    {u"scheduler", u"Schedule type"},
    {u"denoise", u"Denoising strength"},
    {u"model", u"Model"},
    {u"size", u"Size"},
}};

}  // namespace

std::optional<GenerationInfo> readNovelAiTexts(const JsonValue* object) {
    const std::optional<std::u16string_view> comment = stringMember(object, u"Comment");
    if (!comment) return std::nullopt;
    // The same test as for a PNG's Comment: NovelAI names itself in "Software",
    // or the comment opens a JSON object at its first code unit.
    const std::optional<std::u16string_view> software = stringMember(object, u"Software");
    const bool named = software && software->find(u"NovelAI") != std::u16string::npos;
    if (!named && (comment->empty() || comment->front() != u'{')) return std::nullopt;

    std::optional<GenerationInfo> info =
        readNovelAiComment(*comment, stringMember(object, u"Description").value_or(std::u16string_view()));
    if (!info) return std::nullopt;
    relabelSettings(info->settings, kNovelAiLabels, u"width", u"height");
    // "Source" names the model ("NovelAI Diffusion V4.5 C02D4F98").
    if (const std::optional<std::u16string_view> source = stringMember(object, u"Source")) {
        appendSetting(info->settings, u"Model", std::u16string(*source));
    }
    return info;
}

std::optional<GenerationInfo> readComfyGraphRelabelled(const JsonValue* graph) {
    std::optional<GenerationInfo> info = readComfyGraph(graph);
    if (info) relabelSettings(info->settings, kComfyLabels);
    return info;
}

std::optional<GenerationInfo> readComfyGraphTextRelabelled(std::u16string_view text) {
    const JsonPtr graph = parseJsonLimited(text);
    return readComfyGraphRelabelled(graph.get());
}

std::optional<GenerationInfo> readJsonUserComment(std::u16string_view text) {
    const JsonPtr root = parseJsonLimited(text);
    if (!root || root->kind() != Kind::Object) return std::nullopt;
    if (findMember(root.get(), u"Comment")) {
        if (auto info = readNovelAiTexts(root.get())) return info;
    }
    if (auto info = readSwarmUiObject(root.get())) return info;
    // A saver's wrapper: {"prompt": graph, "workflow": editor graph}. A graph
    // node that happens to have the id "prompt" reads as no graph here and is
    // found with the others below.
    if (const JsonValue* prompt = findMember(root.get(), u"prompt")) {
        std::optional<GenerationInfo> info;
        if (prompt->kind() == Kind::Object) info = readComfyGraphRelabelled(prompt);
        if (prompt->kind() == Kind::String) info = readComfyGraphTextRelabelled(prompt->string());
        if (info) return info;
    }
    // A bare prompt graph; members that are not nodes (Civitai adds a few) give nothing.
    if (auto info = readComfyGraphRelabelled(root.get())) return info;
    if (const JsonValue* workflow = findMember(root.get(), u"workflow")) return readComfyEditorGraph(workflow);
    return std::nullopt;
}

}  // namespace viewer
