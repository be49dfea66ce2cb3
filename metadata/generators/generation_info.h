// What a generator parser makes of a text: the prompts and the settings, in
// the order the generator wrote them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace viewer {

// Settings a parser adds to one GenerationInfo.
inline constexpr std::size_t kMaxListEntries = 128;

struct SettingEntry {
    std::u16string key;  // as the generator writes it; never empty
    std::u16string value;
};

// One character's prompt pair of a NovelAI V4 request, which keeps the base
// prompt and one caption per character apart.
struct CharacterPrompt {
    std::size_t number = 0;  // 1-based position in the request's list
    std::u16string prompt;
    std::u16string negative;
};

struct GenerationInfo {
    std::u16string generator;  // "Stable Diffusion WebUI", "NovelAI", "ComfyUI" or one of json_generators.h
    std::u16string prompt;
    std::u16string negativePrompt;
    std::vector<SettingEntry> settings;  // source order, repeats kept
    // Not settings: the full text, the key settings and the details are made
    // from the settings alone, and these appear only as prompt sources.
    std::vector<CharacterPrompt> characterPrompts;
    // What a ComfyUI graph asked its text-generation nodes to expand: the
    // prompt the sampler saw was written while the graph ran and is not in
    // the file, but its request is.
    std::vector<std::u16string> generatedTextInputs;
};

}  // namespace viewer
