// What changed between the generation information of two images: the
// generator, the prompt pair and the settings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "compare/prompt_diff.h"
#include "metadata/generators/generation_info.h"

namespace viewer {

struct SettingChange {
    std::u16string key;
    std::u16string a;
    std::u16string b;
};

struct SettingsDiff {
    std::vector<SettingEntry> removed;   // only in A, A's order
    std::vector<SettingEntry> added;     // only in B, B's order
    std::vector<SettingChange> changed;  // A's order
    std::size_t same = 0;
};

struct ImageDiff {
    bool generatorChanged = false;
    std::optional<std::u16string> generatorA;  // absent: A has no information
    std::optional<std::u16string> generatorB;
    PromptDiff prompt;
    PromptDiff negative;
    SettingsDiff settings;
};

// Keys compare exactly; a key written more than once is paired by its
// occurrences in order.
SettingsDiff compareSettings(const std::vector<SettingEntry>& a, const std::vector<SettingEntry>& b);

// An image without information counts as having an empty prompt pair, no
// settings and no generator.
ImageDiff compareGenerationInfo(const std::optional<GenerationInfo>& a, const std::optional<GenerationInfo>& b);

bool hasDifference(const ImageDiff& diff);

}  // namespace viewer
