/*
 * Turns generator settings into labelled list entries, either from a JSON object or in a list that
 * another parser filled. appendJsonSettings makes one pass over the members and sends each result
 * through appendSetting, which holds the limits. relabelSettings edits an existing list in place.
 * Both take labels from the same kind of table and write width and height alike through sizeText.
 */
#include "metadata/generators/setting_labels.h"

#include <algorithm>
#include <optional>

namespace viewer {

namespace {

// The comparison is exact and case-sensitive, and the first matching row wins. The pointer refers
// into the caller's table.
const SettingLabel* findLabel(std::u16string_view name, std::span<const SettingLabel> labels) {
    for (const SettingLabel& l : labels) {
        if (l.from == name) return &l;
    }
    return nullptr;
}

bool isSkipped(std::u16string_view key, std::span<const std::u16string_view> skip) {
    return std::find(skip.begin(), skip.end(), key) != skip.end();
}

std::u16string sizeText(std::u16string_view width, std::u16string_view height) {
    std::u16string text(width);
    text += u'x';
    text += height;
    return text;
}

}  // namespace

// The returned view points into the table or at the caller's own name, so it must not outlive
// either.
std::u16string_view labelOf(std::u16string_view name, std::span<const SettingLabel> labels) {
    const SettingLabel* l = findLabel(name, labels);
    return l ? l->label : name;
}

void appendSetting(std::vector<SettingEntry>& settings, std::u16string_view key, std::u16string value) {
    // An empty key is dropped as well. The limit counts entries that were in the list before the
    // call, not just those added now.
    if (key.empty() || value.empty() || settings.size() >= kMaxListEntries) return;
    settings.push_back(SettingEntry{std::u16string(key), std::move(value)});
}

void appendJsonSettings(const JsonValue* object, const JsonSettingsRules& rules, std::vector<SettingEntry>& settings) {
    if (!object || object->kind() != JsonValue::Kind::Object) return;
    std::optional<std::u16string> width, height;
    if (!rules.width.empty()) {
        width = scalarText(findMember(object, rules.width));
        height = scalarText(findMember(object, rules.height));
    }
    // If either side is missing or empty, nothing is joined and the side that exists goes through
    // the general path below as an entry of its own.
    const bool joinSize = width && height && !width->empty() && !height->empty();
    bool sizeDone = false;
    for (const JsonMember& member : object->members()) {
        const std::u16string_view key = member.key();
        const JsonValue& value = member.value();
        if (isSkipped(key, rules.skip)) continue;
        if (joinSize && (key == rules.width || key == rules.height)) {
            // Both sides go into the one entry; repeats of either add nothing.
            if (!sizeDone) appendSetting(settings, kSizeLabel, sizeText(*width, *height));
            sizeDone = true;
            continue;
        }
        if (value.kind() == JsonValue::Kind::Object) {
            // Objects are dropped unless the table lists them, so nested data does not leak into
            // the settings.
            const SettingLabel* named = findLabel(key, rules.namedObjects);
            if (!named) continue;
            std::optional<std::u16string> name = scalarText(findMember(&value, u"model_name"));
            // "name" is tried only when "model_name" yields no text at all.
            if (!name) name = scalarText(findMember(&value, u"name"));
            if (name) appendSetting(settings, named->label, std::move(*name));
            continue;
        }
        std::optional<std::u16string> text = scalarText(&value);
        if (text) appendSetting(settings, labelOf(key, rules.labels), std::move(*text));
    }
}

void relabelSettings(std::vector<SettingEntry>& settings, std::span<const SettingLabel> labels,
                     std::u16string_view width, std::u16string_view height) {
    if (!width.empty()) {
        const auto isKey = [](std::u16string_view key) {
            return [key](const SettingEntry& e) { return e.key == key; };
        };
        // Only the first entry of each name is joined; later repeats stay and are relabelled
        // below.
        const auto w = std::find_if(settings.begin(), settings.end(), isKey(width));
        const auto h = std::find_if(settings.begin(), settings.end(), isKey(height));
        if (w != settings.end() && h != settings.end()) {
            const auto first = std::min(w, h);
            const auto second = std::max(w, h);
            // Built before the assignments below, because first is w or h itself and its value is
            // overwritten.
            std::u16string size = sizeText(w->value, h->value);
            first->key = kSizeLabel;
            first->value = std::move(size);
            // second lies behind first, so erasing it moves only later entries. With height at
            // index 2 and width at 5, "Size" ends up at 2.
            settings.erase(second);
        }
    }
    for (SettingEntry& entry : settings) {
        const std::u16string_view label = labelOf(entry.key, labels);
        // Without a table row the label is a view of entry.key itself, so it compares equal and
        // nothing is assigned.
        if (label != entry.key) entry.key = label;
    }
}

}  // namespace viewer
