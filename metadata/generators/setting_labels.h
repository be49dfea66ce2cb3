// Settings of generators that write JSON, named the way the key settings table
// spells them ("Steps", "CFG scale", "Size", ...) wherever a member means the
// same thing, so their key settings show like a WebUI image's.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "metadata/generators/generation_info.h"

namespace viewer {

// A member or setting named `from` is shown under `label`.
struct SettingLabel {
    std::u16string_view from;
    std::u16string_view label;
};

inline constexpr std::u16string_view kSizeLabel = u"Size";

// How one generator's JSON object becomes settings.
struct JsonSettingsRules {
    std::span<const SettingLabel> labels;
    // Members read as the prompts (or otherwise), never settings.
    std::span<const std::u16string_view> skip;
    // Width and height members, joined into one "Size" entry ("832x1216") at
    // the place of the first of the two; empty names when the generator has none.
    std::u16string_view width;
    std::u16string_view height;
    // Object members that name a file ({"model_name": ...} or {"name": ...}):
    // the name is the setting's value.
    std::span<const SettingLabel> namedObjects = {};
};

// The label of a name, or the name itself when the table has none.
std::u16string_view labelOf(std::u16string_view name, std::span<const SettingLabel> labels);

// Appends every scalar member of `object` in source order (strings, numbers,
// booleans; an empty text, null, arrays and other objects are passed over)
// under its label, stopping once kMaxListEntries settings are held.
void appendJsonSettings(const JsonValue* object, const JsonSettingsRules& rules, std::vector<SettingEntry>& settings);

// Renames the settings of a result another parser made, and joins its first
// width and height entries into one "Size" entry at the place of the first.
void relabelSettings(std::vector<SettingEntry>& settings, std::span<const SettingLabel> labels,
                     std::u16string_view width = {}, std::u16string_view height = {});

// Appends (key, value) unless the value is empty or the list is full.
void appendSetting(std::vector<SettingEntry>& settings, std::u16string_view key, std::u16string value);

}  // namespace viewer
