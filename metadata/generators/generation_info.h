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

struct GenerationInfo {
    std::u16string generator;  // "Stable Diffusion WebUI", "NovelAI", "ComfyUI" or one of json_generators.h
    std::u16string prompt;
    std::u16string negativePrompt;
    std::vector<SettingEntry> settings;  // source order, repeats kept
};

}  // namespace viewer
