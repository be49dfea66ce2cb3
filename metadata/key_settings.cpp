/*
 * Picks the key settings out of a parsed result, once as rows and once as text. Both forms walk
 * the settings in their own order and ask isKeySetting about each entry, so a change to what one
 * shows has to be made in the other too.
 */
#include "metadata/key_settings.h"

#include <algorithm>

namespace viewer {

bool isKeySetting(std::u16string_view key) {
    return std::find(kKeySettingNames.begin(), kKeySettingNames.end(), key) != kKeySettingNames.end();
}

std::vector<KeySettingRow> keySettingRows(const std::optional<GenerationInfo>& info) {
    std::vector<KeySettingRow> rows;
    if (!info) return rows;
    // Added before any filtering, so a result without key settings still gives one row.
    rows.push_back({std::u16string(kGeneratorLabel), info->generator});
    for (const SettingEntry& entry : info->settings) {
        if (isKeySetting(entry.key)) rows.push_back({entry.key, entry.value});
    }
    return rows;
}

std::u16string keySettingsText(const std::optional<GenerationInfo>& info) {
    std::u16string text;
    if (!info) return text;
    text.append(kGeneratorLabel).append(u": ").append(info->generator).append(u"\n");
    for (const SettingEntry& entry : info->settings) {
        if (isKeySetting(entry.key)) text.append(entry.key).append(u": ").append(entry.value).append(u"\n");
    }
    return text;
}

}  // namespace viewer
