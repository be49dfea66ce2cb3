// The key settings: the fourteen WebUI settings shown first, as list rows and
// as the text of the key settings detail tab.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/image_metadata.h"

namespace viewer {

// Spelled as Stable Diffusion WebUI writes them. This is the order of
// comparison only; rows keep the order of the settings.
inline constexpr std::array<std::u16string_view, 14> kKeySettingNames = {
    u"Steps", u"Sampler", u"Schedule type", u"CFG scale", u"Seed", u"Size", u"Model",
    u"Model hash", u"VAE", u"VAE hash", u"Clip skip", u"RNG", u"Denoising strength", u"Version",
};

// Label of the first row and line: the generator.
inline constexpr std::u16string_view kGeneratorLabel = u"生成元";

struct KeySettingRow {
    std::u16string label;
    std::u16string value;
};

// Exact, case-sensitive: "steps" as NovelAI and ComfyUI write it is not a key setting.
bool isKeySetting(std::u16string_view key);

// Empty without info; else the generator row, then every key setting in settings order, repeats kept.
std::vector<KeySettingRow> keySettingRows(const std::optional<GenerationInfo>& info);

// "生成元: <generator>\n" and one "key: value\n" line per key setting; empty without info.
std::u16string keySettingsText(const std::optional<GenerationInfo>& info);

}  // namespace viewer
