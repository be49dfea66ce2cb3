// A prompt read as the list of tags users write: comma and line-feed separated
// pieces with the emphasis weights of WebUI and NovelAI.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace viewer {

struct PromptTag {
    std::u16string text;  // as written, without the brackets or weight that made its weight
    double weight = 1.0;  // rounded to 2 decimals
};

// Splits at commas and line feeds and trims U+0020, U+3000 and U+00A0. A piece
// (or a run of pieces) wholly inside one bracket form takes its weight:
// (t) x1.1, [t] /1.1, (t:W) W; with `novelAi` {t} x1.05, [t] /1.05 and
// W::t:: W. Nested forms multiply. <lora:NAME:W> and <lyco:NAME:W> become the
// tag <lora:NAME> (or <lyco:NAME>) of weight W. Anything else, unbalanced or
// escaped (\() brackets included, is plain text of weight 1 (times its
// enclosing groups). Empty pieces are left out.
std::vector<PromptTag> readPromptTags(std::u16string_view prompt, bool novelAi);

// True for a tag readPromptTags made from a LoRA or LyCORIS reference.
bool isNetworkReference(std::u16string_view tagText);

// Weights as they are compared and shown: rounded to 2 decimals, -0 as 0.
double roundWeight(double weight);

// "1.21", "0.91", "1", "-0.8": at most 2 decimals, no trailing zeros.
std::string formatWeight(double weight);

}  // namespace viewer
