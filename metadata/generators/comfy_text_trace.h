// A second look at a ComfyUI sampler's prompt, for graphs whose encoders get
// their text from other nodes: string primitives, concatenations, boolean
// switches, pass-through nodes (PreviewAny) and text-generation nodes, whose
// output exists only while the graph runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace viewer {

// Node visits one trace makes at most: string graphs branch (a concatenation
// reads two links, a node reached by two branches is read twice), so a depth
// bound alone would let a small graph cost exponential time.
inline constexpr int kMaxTraceVisits = 64;

// What a TextGenerate node was asked: the file holds the request, never the
// text the model wrote.
struct GeneratedTextInput {
    const JsonValue* node = nullptr;
    std::u16string prompt;
};

// A conditioning node whose output carries no text (ConditioningZeroOut):
// its "conditioning" input is only the shape of the output.
bool conditioningCarriesNoText(std::u16string_view nodeClass);

// The text that reaches the sampler input `samplerInput` ("positive" or
// "negative") through `link`. Each TextGenerate node met appends its request
// to `generated` once, however often it is reached. A node already on the
// current chain gives no text (a cycle); a trace that runs past
// kMaxTraceVisits gives no text and adds no request.
std::u16string traceSamplerText(const JsonValue* root, const JsonValue* link, std::u16string_view samplerInput,
                                std::vector<GeneratedTextInput>& generated);

}  // namespace viewer
