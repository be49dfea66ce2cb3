/*
 * Chooses how two prompts are compared and fills a PromptDiff. comparePrompts asks readsAsTags
 * about both texts and runs either compareTags, which pairs tags by occurrence and then checks
 * weights and order, or compareWords. The latter cuts the texts into words, groups these into
 * units, gives equal units equal ids and joins what lies outside the common subsequence into runs.
 * The words are views into the caller's texts, which must live through the call.
 */
#include "compare/prompt_diff.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "compare/occurrence_pairing.h"
#include "compare/sequence_diff.h"
#include "core/ascii_case.h"
#include "tags/prompt_tags.h"

namespace viewer {
namespace {

// The ideographic space U+3000 and the no-break space U+00A0 count as well, so text spaced with
// them is not taken for one long word.
bool isWordBreak(char16_t c) {
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\u3000' || c == u'\u00a0';
}

struct Words {
    std::vector<std::u16string_view> words;
    std::vector<std::size_t> lineStarts;  // index into words of each line's first word
};

// A line is recorded only when its first word turns up, so blank lines leave no entry: "a b", an
// empty line and "c" give three words and the line starts 0 and 2.
Words splitWords(std::u16string_view text) {
    Words out;
    bool lineOpen = false;
    std::size_t i = 0;
    while (i < text.size()) {
        // Tested before isWordBreak, which also accepts a line feed but would skip it without
        // closing the line.
        if (text[i] == u'\n') {
            lineOpen = false;
            ++i;
            continue;
        }
        if (isWordBreak(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isWordBreak(text[end])) ++end;
        if (!lineOpen) out.lineStarts.push_back(out.words.size());
        lineOpen = true;
        out.words.push_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// Units of the comparison: single words, or whole lines of them.
struct Units {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // [first, end) into Words::words
};

Units unitsOf(const Words& w, bool byLine) {
    Units u;
    if (!byLine) {
        u.ranges.reserve(w.words.size());
        for (std::size_t i = 0; i < w.words.size(); ++i) u.ranges.emplace_back(i, i + 1);
        return u;
    }
    for (std::size_t l = 0; l < w.lineStarts.size(); ++l) {
        // A line ends where the next one starts, the last at the end of the words: starts 0 and 2
        // over three words give [0, 2) and [2, 3).
        const std::size_t end = l + 1 < w.lineStarts.size() ? w.lineStarts[l + 1] : w.words.size();
        u.ranges.emplace_back(w.lineStarts[l], end);
    }
    return u;
}

// Equal units get one id: words compare case-blind for A to Z, as tags do.
struct Interner {
    // Ids mean the same only within one map, so both sides must go through the same Interner.
    std::unordered_map<std::u16string, std::uint32_t> ids;

    std::vector<std::uint32_t> idsOf(const Words& w, const Units& u) {
        std::vector<std::uint32_t> out;
        out.reserve(u.ranges.size());
        std::u16string key;
        for (const auto& [first, end] : u.ranges) {
            key.clear();
            for (std::size_t i = first; i < end; ++i) {
                // Words contain no space themselves, so the joined key is unambiguous: "ab c" and
                // "a bc" stay different, while extra blanks between words make no difference.
                if (i > first) key.push_back(u' ');
                for (char16_t c : w.words[i]) key.push_back(lowerAsciiUnit(c));
            }
            // The size is taken before the insertion, so new keys are numbered 0, 1, 2 and so on;
            // a known key keeps its id and the number offered is dropped.
            auto [it, added] = ids.try_emplace(key, static_cast<std::uint32_t>(ids.size()));
            out.push_back(it->second);
        }
        return out;
    }
};

void appendUnit(std::u16string& run, const Words& w, std::pair<std::size_t, std::size_t> range) {
    for (std::size_t i = range.first; i < range.second; ++i) {
        if (!run.empty()) run.push_back(u' ');
        run.append(w.words[i]);
    }
}

void compareWords(std::u16string_view textA, std::u16string_view textB, PromptDiff& diff) {
    const Words wa = splitWords(textA);
    const Words wb = splitWords(textB);
    // One long side switches both to lines; words on one side and lines on the other would hardly
    // ever match.
    const bool byLine = std::max(wa.words.size(), wb.words.size()) > kMaxWordsCompared;
    const Units ua = unitsOf(wa, byLine);
    const Units ub = unitsOf(wb, byLine);
    Interner interner;
    const std::vector<std::uint32_t> ia = interner.idsOf(wa, ua);
    const std::vector<std::uint32_t> ib = interner.idsOf(wb, ub);
    interner.ids.clear();
    const CommonMarks marks = commonSubsequence(ia, ib);

    std::size_t i = 0, j = 0;
    // At each place the units only in A come first, then those only in B, then one common unit is
    // passed on both sides. "a red cat" against "a blue cat" gives the removed run "red", then the
    // added run "blue". This relies on the marks picking equally many units on each side.
    while (i < ia.size() || j < ib.size()) {
        if (i < ia.size() && !marks.inA[i]) {
            WordRun run{false, {}};
            while (i < ia.size() && !marks.inA[i]) appendUnit(run.text, wa, ua.ranges[i++]);
            // Copied before the run is moved away on the next line; the other order would store a
            // moved-from text.
            diff.removed.push_back(run.text);
            diff.runs.push_back(std::move(run));
        } else if (j < ib.size() && !marks.inB[j]) {
            WordRun run{true, {}};
            while (j < ib.size() && !marks.inB[j]) appendUnit(run.text, wb, ub.ranges[j++]);
            diff.added.push_back(run.text);
            diff.runs.push_back(std::move(run));
        } else {
            ++i, ++j;  // a common unit on both sides
        }
    }
}

void compareTags(std::u16string_view textA, bool novelAiA, std::u16string_view textB, bool novelAiB,
                 PromptDiff& diff) {
    const std::vector<PromptTag> a = readPromptTags(textA, novelAiA);
    const std::vector<PromptTag> b = readPromptTags(textB, novelAiB);
    std::vector<std::u16string_view> keysB;
    keysB.reserve(b.size());
    for (const PromptTag& tag : b) keysB.push_back(tag.text);

    OccurrencePairing<AsciiFoldedKeyLess> pairing(keysB);
    std::vector<bool> pairedB(b.size(), false);
    std::vector<std::size_t> pairedOrder;  // B's positions of the shared tags, in A's order
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t j = pairing.take(a[i].text);
        if (j == pairing.kNone) {
            diff.removed.push_back(a[i].text);
            continue;
        }
        pairedB[j] = true;
        pairedOrder.push_back(j);
        // Weights compare exactly, without a tolerance. A difference in letter case alone is not
        // recorded.
        if (a[i].weight != b[j].weight) diff.changed.push_back(WeightChange{a[i].text, a[i].weight, b[j].weight});
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (!pairedB[j]) diff.added.push_back(b[j].text);
    }
    // Only shared tags count, so insertions do not disturb the order: "a, b" against "a, x, b"
    // gives positions 0, 2 and no change, but "a, b, c" against "c, a, b" gives 1, 2, 0.
    diff.orderChanged = !std::is_sorted(pairedOrder.begin(), pairedOrder.end());
}

std::size_t countWords(std::u16string_view text) {
    std::size_t words = 0;
    bool inWord = false;
    for (char16_t c : text) {
        const bool gap = isWordBreak(c);
        if (!gap && !inWord) ++words;
        inWord = !gap;
    }
    return words;
}

}  // namespace

bool readsAsTags(std::u16string_view prompt) {
    std::size_t separators = 0;
    for (char16_t c : prompt) {
        if (c == u',' || c == u'\n') ++separators;
    }
    const std::size_t words = countWords(prompt);
    // With 2 separators, 24 words still read as tags and 25 do not. A blank prompt is never tags,
    // which leaves the choice to the other side.
    return words > 0 && separators * kWordsPerSeparatorForTags >= words;
}

PromptDiff comparePrompts(std::u16string_view a, bool novelAiA, std::u16string_view b, bool novelAiB) {
    PromptDiff diff;
    if (readsAsTags(a) || readsAsTags(b)) {
        diff.mode = PromptDiffMode::Tags;
        compareTags(a, novelAiA, b, novelAiB, diff);
    } else {
        diff.mode = PromptDiffMode::Words;
        compareWords(a, b, diff);
    }
    return diff;
}

bool hasDifference(const PromptDiff& diff) {
    // `runs` needs no test, since compareWords also puts the text of each run into `removed` or
    // `added`.
    return !diff.removed.empty() || !diff.added.empty() || !diff.changed.empty() || diff.orderChanged;
}

}  // namespace viewer
