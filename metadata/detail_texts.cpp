/*
 * Builds the text of each detail tab from an image's metadata as plain strings and keeps no state
 * between calls. detailText picks the tab; the raw, extended and wildcard texts are put together
 * here, while the key settings come from keySettingsText. The wildcard tab scans the prompt source
 * that shownSource picks, whereas the other tabs read the image's metadata alone.
 */
#include "metadata/detail_texts.h"

#include <algorithm>

#include "core/ascii_case.h"
#include "metadata/key_settings.h"

namespace viewer {
namespace {

constexpr std::u16string_view kWildcardMarker = u"__";

// Prompts and templates are shown by the prompt panes, key settings by their
// own tab; the extended information is what is left.
bool isShownElsewhere(const SettingEntry& entry) {
    // "prompt" is matched anywhere in the key, so "Negative prompt" drops out as well, while the
    // two template keys must match as a whole. isKeySetting gets the key with its case unchanged.
    const std::u16string lower = lowerAscii(entry.key);
    return lower.find(u"prompt") != std::u16string::npos || lower == u"template" || lower == u"negative template" ||
           isKeySetting(entry.key);
}

std::u16string wildcardText(const std::vector<PromptSource>& sources, std::size_t selected) {
    std::u16string text(kWildcardTabFirstLine);
    const PromptSource* source = shownSource(sources, selected);
    if (!source) return text;
    std::u16string scanned = source->prompt;
    // The line break keeps the two texts apart: a prompt ending in "_" and a negative starting
    // with "_" cannot form a marker together, and a name running across the border is turned down.
    scanned.append(u"\n").append(source->negative);
    for (const std::u16string& reference : wildcardReferences(scanned)) text.append(reference).append(u"\n");
    return text;
}

}  // namespace

std::u16string detailText(int tab, const ImageMetadata& meta, const std::vector<PromptSource>& promptSources,
                          std::size_t selectedSource) {
    switch (tab) {
    case kDetailTabKeySettings: return keySettingsText(meta.info);
    case kDetailTabExtendedInfo: {
        // Where the information came from, when it is not the image.
        std::u16string text;
        if (meta.sidecar) text.append(kSidecarLabel).append(u": ").append(meta.sidecar->name).append(u"\n");
        return text + extendedInfoText(meta.info);
    }
    case kDetailTabWildcards: return wildcardText(promptSources, selectedSource);
    case kDetailTabRaw: return rawText(meta);
    default: return {};
    }
}

std::u16string rawText(const ImageMetadata& meta) {
    std::u16string text;
    for (const TextEntry& entry : meta.texts) {
        text.append(u"[").append(entry.name).append(u"]\r\n").append(entry.text).append(u"\r\n\r\n");
    }
    return text;
}

std::u16string extendedInfoText(const std::optional<GenerationInfo>& info) {
    std::u16string text;
    if (!info) return text;
    for (const SettingEntry& entry : info->settings) {
        if (isShownElsewhere(entry)) continue;
        text.append(entry.key).append(u": ").append(entry.value).append(u"\n");
    }
    return text;
}

std::vector<std::u16string> wildcardReferences(std::u16string_view text) {
    std::vector<std::u16string> references;
    std::size_t pos = 0;
    // pos is either 0 or just behind a marker that was found, so it never passes the end of the
    // text and the subtraction cannot wrap.
    while (references.size() < kMaxWildcardReferences && text.size() - pos >= kWildcardMarker.size()) {
        const std::size_t open = text.find(kWildcardMarker, pos);
        if (open == std::u16string_view::npos) break;
        const std::size_t nameStart = open + kWildcardMarker.size();
        if (text.size() - nameStart < kWildcardMarker.size()) break;
        // Searching from the name start means "____" closes at once: an empty name.
        const std::size_t close = text.find(kWildcardMarker, nameStart);
        if (close == std::u16string_view::npos) break;
        // In "__a__b__c__" the first round has open 0, nameStart 2 and close 3, giving "a" and pos
        // 5. The second finds open 6 and close 9, giving "c" and pos 11, the end; "b" lies between
        // two references and is not listed.
        const std::u16string_view name = text.substr(nameStart, close - nameStart);
        const bool acceptable = !name.empty() && name.size() <= kMaxWildcardNameUnits &&
                                name.find_first_of(u"\r\n") == std::u16string_view::npos;
        // A name that is turned down still uses up both its markers, since pos moves on either
        // way.
        if (acceptable) {
            std::u16string reference(kWildcardMarker);
            reference.append(name).append(kWildcardMarker);
            if (std::find(references.begin(), references.end(), reference) == references.end()) {
                references.push_back(std::move(reference));
            }
        }
        // The closing marker is consumed; it never opens the next reference.
        pos = close + kWildcardMarker.size();
    }
    return references;
}

}  // namespace viewer
