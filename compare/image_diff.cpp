/*
 * Compares the generation information of two images part by part. compareGenerationInfo compares
 * the generators itself, hands both prompts to comparePrompts and the settings to compareSettings,
 * and gathers the results in one ImageDiff. hasDifference then reads that result without comparing
 * anything again.
 */
#include "compare/image_diff.h"

#include "compare/occurrence_pairing.h"

namespace viewer {
namespace {

const std::u16string kEmpty;

bool isNovelAi(const std::optional<GenerationInfo>& info) { return info && info->generator == u"NovelAI"; }

}  // namespace

SettingsDiff compareSettings(const std::vector<SettingEntry>& a, const std::vector<SettingEntry>& b) {
    SettingsDiff diff;
    // Views into b's keys; the pairing keeps a reference to this vector, so both must stay
    // unchanged until the loop over `a` is done.
    std::vector<std::u16string_view> keysB;
    keysB.reserve(b.size());
    for (const SettingEntry& entry : b) keysB.push_back(entry.key);
    OccurrencePairing<ExactKeyLess> pairing(keysB);
    std::vector<bool> pairedB(b.size(), false);
    for (const SettingEntry& entry : a) {
        // Each call uses up one occurrence, so it runs exactly once per entry of `a`, in order.
        // With a key twice in A and once in B, the second call returns kNone and that entry counts
        // as removed.
        const std::size_t j = pairing.take(entry.key);
        if (j == pairing.kNone) {
            diff.removed.push_back(entry);
            continue;
        }
        pairedB[j] = true;
        if (entry.value == b[j].value) ++diff.same;
        else diff.changed.push_back(SettingChange{entry.key, entry.value, b[j].value});
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (!pairedB[j]) diff.added.push_back(b[j]);
    }
    return diff;
}

ImageDiff compareGenerationInfo(const std::optional<GenerationInfo>& a, const std::optional<GenerationInfo>& b) {
    ImageDiff diff;
    if (a) diff.generatorA = a->generator;
    if (b) diff.generatorB = b->generator;
    // Compared as optionals: two absent generators are equal, but an absent one differs from an
    // empty string.
    diff.generatorChanged = diff.generatorA != diff.generatorB;
    diff.prompt = comparePrompts(a ? a->prompt : kEmpty, isNovelAi(a), b ? b->prompt : kEmpty, isNovelAi(b));
    diff.negative = comparePrompts(a ? a->negativePrompt : kEmpty, isNovelAi(a), b ? b->negativePrompt : kEmpty,
                                   isNovelAi(b));
    static const std::vector<SettingEntry> kNone;
    diff.settings = compareSettings(a ? a->settings : kNone, b ? b->settings : kNone);
    return diff;
}

bool hasDifference(const ImageDiff& diff) {
    return diff.generatorChanged || hasDifference(diff.prompt) || hasDifference(diff.negative) ||
           !diff.settings.removed.empty() || !diff.settings.added.empty() || !diff.settings.changed.empty();
}

}  // namespace viewer
