// Parsers of the three generator formats. Each returns an absent result for a
// text that is not in its format and never raises for content.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "metadata/generators/generation_info.h"

namespace viewer {

// Stable Diffusion WebUI "parameters" / UserComment text.
std::optional<GenerationInfo> parseWebUiParameters(std::u16string_view text);
// Appends the key: value pairs of one WebUI settings line ("Steps: 20, ..."),
// quoted values decoded, up to kMaxListEntries settings in all.
void readWebUiSettingsLine(std::u16string_view line, std::vector<SettingEntry>& settings);

// NovelAI "Comment" JSON, with the "Description" text as the prompt fallback.
std::optional<GenerationInfo> readNovelAiComment(std::u16string_view comment, std::u16string_view description);

// ComfyUI "prompt" node graph.
std::optional<GenerationInfo> readComfyWorkflow(std::u16string_view text);
// The same over a graph already parsed (one held inside another JSON document).
std::optional<GenerationInfo> readComfyGraph(const JsonValue* root);
const JsonValue* resolveLink(const JsonValue* root, const JsonValue* link);
std::u16string resolveText(const JsonValue* root, const JsonValue* link);

}  // namespace viewer
