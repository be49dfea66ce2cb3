// NovelAI V4 and later write a request with characters as a base prompt plus
// one caption per character, under v4_prompt.caption.char_captions, and the
// characters' negatives at the same positions of v4_negative_prompt.
#pragma once

#include <cstddef>
#include <vector>

#include "core/json.h"
#include "metadata/generators/generation_info.h"

namespace viewer {

// The request form allows six characters; this bounds what a forged list costs.
inline constexpr std::size_t kMaxCharacterCaptions = 32;

// The characters of a parsed Comment object, in list order. An entry whose
// caption is not a string, or whose prompt and negative are both empty, is
// left out and keeps its number; a missing or malformed list gives none.
std::vector<CharacterPrompt> readNovelAiCharacterPrompts(const JsonValue* comment);

}  // namespace viewer
