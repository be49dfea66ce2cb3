// Generators whose information the "parameters", "Comment", "prompt" and
// UserComment readers do not find: InvokeAI, Fooocus, SwarmUI, ComfyUI's
// editor graph and the JSON that several tools put into the EXIF UserComment.
// Like the basic parsers, each returns an absent result for a text that is not
// in its format and never raises for content. Each result names its generator
// and carries the settings under the key-settings spellings where the meaning
// is the same.
#pragma once

#include <optional>
#include <string_view>

#include "core/json.h"
#include "metadata/generators/generation_info.h"

namespace viewer {

inline constexpr std::u16string_view kInvokeAiGenerator = u"InvokeAI";
inline constexpr std::u16string_view kFooocusGenerator = u"Fooocus";
inline constexpr std::u16string_view kRuinedFooocusGenerator = u"RuinedFooocus";
inline constexpr std::u16string_view kSwarmUiGenerator = u"SwarmUI";

// InvokeAI 3 and later: the "invokeai_metadata" JSON.
std::optional<GenerationInfo> readInvokeAiMetadata(std::u16string_view json);
// InvokeAI 2: the "sd-metadata" JSON, and the "Dream" command line.
std::optional<GenerationInfo> readInvokeAiSdMetadata(std::u16string_view json);
std::optional<GenerationInfo> readInvokeAiDream(std::u16string_view text);
// InvokeAI 2 marks the negative prompt with square brackets inside the prompt:
// the bracketed parts come out and are joined with ", " as the negative.
void splitBracketedNegative(std::u16string& prompt, std::u16string& negative);

// Fooocus's "parameters" JSON ("prompt", "negative_prompt"), recognised by the
// "fooocus_scheme" text beside it or its own "metadata_scheme" member; and
// RuinedFooocus's ("Prompt", "Negative"), which names itself in "software".
std::optional<GenerationInfo> readFooocusParameters(std::u16string_view json, bool hasSchemeText);

// SwarmUI's JSON with "sui_image_params", from a "parameters" text or a UserComment.
std::optional<GenerationInfo> readSwarmUiParameters(std::u16string_view json);
std::optional<GenerationInfo> readSwarmUiObject(const JsonValue* root);

// An object of NovelAI's PNG texts ("Comment", "Description", "Software",
// "Source", ...), as NovelAI puts it into a WebP's UserComment or the pixels.
std::optional<GenerationInfo> readNovelAiTexts(const JsonValue* object);

// A ComfyUI result from the "prompt" graph reader, settings relabelled.
std::optional<GenerationInfo> readComfyGraphRelabelled(const JsonValue* graph);
std::optional<GenerationInfo> readComfyGraphTextRelabelled(std::u16string_view text);

// ComfyUI's editor graph (the "workflow" text: "nodes" and "links").
std::optional<GenerationInfo> readComfyEditorWorkflow(std::u16string_view json);
std::optional<GenerationInfo> readComfyEditorGraph(const JsonValue* graph);

// A UserComment text that holds JSON: NovelAI's texts, SwarmUI's parameters, a
// ComfyUI prompt graph, or an object with the graph under "prompt".
std::optional<GenerationInfo> readJsonUserComment(std::u16string_view text);

}  // namespace viewer
