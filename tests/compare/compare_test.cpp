/*
 * Checks the comparison of two images' generation information at three levels. Whole pairs go
 * through compareGenerationInfo, and the resulting diff is read back both as a yes/no answer and
 * as the exact plain text shown for it. Prompts go straight to comparePrompts to pin down the
 * choice between tags and words, the kept spellings and the behaviour on very long texts. At the
 * bottom, commonSubsequence runs on number sequences and is judged by a simple table-based
 * reference, after a helper has confirmed that its marks on both sides agree.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compare/diff_text.h"
#include "compare/image_diff.h"
#include "compare/prompt_diff.h"
#include "compare/sequence_diff.h"
#include "core/text.h"

namespace viewer {
namespace {

// The generator name is fixed, so two values built here never differ in generator, and their
// expected texts carry no generator line.
GenerationInfo webui(std::u16string prompt, std::u16string negative, std::vector<SettingEntry> settings) {
    return GenerationInfo{u"Stable Diffusion WebUI", std::move(prompt), std::move(negative), std::move(settings), {}};
}

// Five entries: an unchanged pair reports 5 equal settings, and a pair with one value replaced
// reports 4.
const std::vector<SettingEntry> kSettings = {
    {u"Steps", u"28"}, {u"Sampler", u"Euler a"}, {u"CFG scale", u"7"}, {u"Seed", u"1234"}, {u"Size", u"512x768"}};

// Works on its own copy, so the shared kSettings stays as it is for the other cases. A key that is
// not in the list changes nothing, and no entry is added.
std::vector<SettingEntry> withSetting(std::vector<SettingEntry> s, std::u16string key, std::u16string value) {
    for (SettingEntry& e : s) {
        if (e.key == key) e.value = value;
    }
    return s;
}

// One row of the table. An empty optional stands for an image without generation information,
// which is not the same as information with empty fields.
struct PairCase {
    const char* name;
    std::optional<GenerationInfo> a;
    std::optional<GenerationInfo> b;
    bool different;
    std::u16string text;  // diffPlainText
};

TEST(CompareImages, TableOfPairs) {
    const std::u16string prompt = u"masterpiece, 1girl, (smile:1.2), blue sky";
    // Weights are compared by value, not by spelling: ((b)) is 1.1 × 1.1 = 1.21 and so equals
    // (b:1.21), while [c] is 1 / 1.1, printed as 0.91. Repeats pair up by occurrence: of the two
    // Lora hash entries, x meets x and counts as equal, y meets z and is a change. In the settings
    // part, changed lines come before removed ones, and removed before added.
    const std::vector<PairCase> cases = {
        {"same information", webui(prompt, u"lowres", kSettings), webui(prompt, u"lowres", kSettings), false,
         u"Prompt\n差分なし\nNegative\n差分なし\n設定\n同じ設定 5 件\n"},
        {"seed changed", webui(prompt, u"lowres", kSettings),
         webui(prompt, u"lowres", withSetting(kSettings, u"Seed", u"99")), true,
         u"Prompt\n差分なし\nNegative\n差分なし\n設定\n~ Seed: 1234 → 99\n同じ設定 4 件\n"},
        {"tags added and removed", webui(prompt, u"", kSettings),
         webui(u"masterpiece, 1girl, (smile:1.2), night, stars", u"", kSettings), true,
         u"Prompt\n- blue sky\n+ night\n+ stars\nNegative\n差分なし\n設定\n同じ設定 5 件\n"},
        {"weight changed, ((t)) equal to (t:1.21)", webui(u"a, ((b)), c", u"", {}),
         webui(u"a, (b:1.21), [c]", u"", {}), true,
         u"Prompt\n~ c: 1 → 0.91\nNegative\n差分なし\n設定\n同じ設定 0 件\n"},
        {"order changed", webui(u"a, b, c", u"", {}), webui(u"c, a, b", u"", {}), true,
         u"Prompt\n~ 共通のタグの順序が変わりました\nNegative\n差分なし\n設定\n同じ設定 0 件\n"},
        {"only A-Z case differs", webui(u"Blue Sky, 1GIRL", u"", {}), webui(u"blue sky, 1girl", u"", {}), false,
         u"Prompt\n差分なし\nNegative\n差分なし\n設定\n同じ設定 0 件\n"},
        {"sentences compared by words",
         webui(u"a photo of a red cat sitting on a wall", u"", {}),
         webui(u"a photo of a small blue cat sitting on the wall", u"", {}), true,
         u"Prompt\n- red\n+ small blue\n- a\n+ the\nNegative\n差分なし\n設定\n同じ設定 0 件\n"},
        {"B without information", webui(u"a, b", u"c", {{u"Seed", u"1"}}), std::nullopt, true,
         u"~ 生成元: Stable Diffusion WebUI → (生成情報なし)\nPrompt\n- a\n- b\nNegative\n- c\n設定\n- Seed: 1\n"
         u"同じ設定 0 件\n"},
        {"neither has information", std::nullopt, std::nullopt, false,
         u"Prompt\n差分なし\nNegative\n差分なし\n設定\n同じ設定 0 件\n"},
        {"generator changed, NovelAI braces read on its side",
         GenerationInfo{u"NovelAI", u"{cat}, dog", u"", {}, {}}, webui(u"(cat:1.05), dog", u"", {}), true,
         u"~ 生成元: NovelAI → Stable Diffusion WebUI\nPrompt\n差分なし\nNegative\n差分なし\n設定\n同じ設定 0 件\n"},
        {"repeated keys paired by occurrence, removed and added settings",
         webui(u"", u"", {{u"Lora hash", u"x"}, {u"Lora hash", u"y"}, {u"Clip skip", u"2"}}),
         webui(u"", u"", {{u"Lora hash", u"x"}, {u"Lora hash", u"z"}, {u"ENSD", u"31337"}}), true,
         u"Prompt\n差分なし\nNegative\n差分なし\n設定\n~ Lora hash: y → z\n- Clip skip: 2\n+ ENSD: 31337\n"
         u"同じ設定 1 件\n"},
        {"repeated tag counted by occurrence, control characters escaped",
         webui(u"a, a, b\x1b[2J", u"", {{u"Note", u"x\ny"}}), webui(u"a", u"", {{u"Note", u"x\ny"}}), true,
         u"Prompt\n- a\n- b\\x1b[2J\nNegative\n差分なし\n設定\n同じ設定 1 件\n"},
        {"escapes in changed values", webui(u"", u"", {{u"Note", u"x\ny"}}), webui(u"", u"", {{u"Note", u"x\x7f"}}),
         true, u"Prompt\n差分なし\nNegative\n差分なし\n設定\n~ Note: x\\ny → x\\x7f\n同じ設定 0 件\n"},
    };
    for (const PairCase& c : cases) {
        const ImageDiff diff = compareGenerationInfo(c.a, c.b);
        EXPECT_EQ(hasDifference(diff), c.different) << c.name;
        // Both sides are converted to UTF-8, so a mismatch is reported as ordinary strings
        // together with the case name.
        EXPECT_EQ(toUtf8(diffPlainText(diff)), toUtf8(c.text)) << c.name;
    }
}

TEST(CompareImages, TagsModeKeepsSpellingsAndOrders) {
    // The shared tags run cat, bird, fish in A and bird, cat, fish in B once case is ignored,
    // hence the order change. Only the bird's weight differs, 1.3 against the default 1.0.
    const PromptDiff d = comparePrompts(u"Cat, dog, (Bird:1.3), fish", false, u"bird, CAT, eel, fish", false);
    EXPECT_EQ(d.mode, PromptDiffMode::Tags);
    EXPECT_EQ(d.removed, std::vector<std::u16string>{u"dog"});
    EXPECT_EQ(d.added, std::vector<std::u16string>{u"eel"});
    // A fatal check, because the lines below index the first element.
    ASSERT_EQ(d.changed.size(), 1u);
    EXPECT_EQ(d.changed[0].text, u"Bird");  // A's spelling
    // The comparison is exact, so the parsed weight must be the very double that the literal 1.3
    // gives.
    EXPECT_EQ(d.changed[0].a, 1.3);
    EXPECT_EQ(d.changed[0].b, 1.0);
    EXPECT_TRUE(d.orderChanged);
}

TEST(CompareImages, ChoosesTagsOrWords) {
    // The flag is true where the prompt reads as tags. A line feed separates tags as a comma does,
    // which is why the two-line prompt without a comma counts.
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"1girl, solo", true},
        {u"one two three four five six seven eight nine ten eleven twelve, x", false},  // 1 comma, 13 words
        {u"one two three four five six seven eight nine ten eleven, twelve", true},     // 1 comma, 12 words
        {u"a cat\non a wall", true},
        {u"a photo of a cat", false},
        {u"", false},
    };
    for (const auto& [prompt, want] : cases) EXPECT_EQ(readsAsTags(prompt), want) << toUtf8(prompt);
    // Either side reading as tags makes both compared as tags.
    EXPECT_EQ(comparePrompts(u"a photo of a cat", false, u"cat, photo", false).mode, PromptDiffMode::Tags);
    EXPECT_EQ(comparePrompts(u"a photo", false, u"a cat", false).mode, PromptDiffMode::Words);
}

// The longest common subsequence by dynamic programming, for checking.
std::size_t lcsLength(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    // Cell (i, j) holds the best length for the first i elements of a and the first j of b. Row
    // and column 0 stay zero, so an empty sequence gives 0. Time and memory grow with the product
    // of the lengths, so keep the inputs short.
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

// The marks pair equal ids in order: the k-th marked element of a equals the k-th of b.
std::size_t checkedCommonLength(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                const CommonMarks& m) {
    std::vector<std::uint32_t> ka, kb;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (m.inA[i]) ka.push_back(a[i]);
    for (std::size_t j = 0; j < b.size(); ++j)
        if (m.inB[j]) kb.push_back(b[j]);
    // Not fatal: disagreeing marks are recorded as a failure, and the caller still gets the count
    // from a's side.
    EXPECT_EQ(ka, kb);
    return ka.size();
}

TEST(CommonSubsequence, IsLongestOnRandomSequences) {
    // The fixed seed repeats the same rounds on every run with a given standard library, so a
    // reported round number can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::uniform_int_distribution<int> length(0, 40);
        // Odd rounds draw from 4 symbols, which gives many competing matches, and even rounds from
        // 13, which gives fewer. Lengths start at 0, so empty sequences can come up too.
        std::uniform_int_distribution<std::uint32_t> symbol(0, round % 2 ? 3 : 12);
        std::vector<std::uint32_t> a(length(random)), b(length(random));
        for (auto& x : a) x = symbol(random);
        for (auto& x : b) x = symbol(random);
        const CommonMarks m = commonSubsequence(a, b);
        ASSERT_EQ(checkedCommonLength(a, b, m), lcsLength(a, b)) << "round " << round;
    }
}

TEST(CommonSubsequence, OutOfBudgetStillGivesACommonSubsequence) {
    std::vector<std::uint32_t> a, b;
    // Both sides repeat the same seven values in different orders, 0 1 2 3 4 5 6 against 3 1 6 4 2
    // 0 5, so matches are plentiful but no long stretch lines up.
    for (std::uint32_t i = 0; i < 3000; ++i) {
        a.push_back(i % 7);
        b.push_back((i * 5 + 3) % 7);
    }
    const CommonMarks m = commonSubsequence(a, b, 1000);
    const std::size_t have = checkedCommonLength(a, b, m);
    // Strictly less, since an equal length would mean that the budget of 1000 never cut the search
    // short.
    EXPECT_LT(have, checkedCommonLength(a, b, commonSubsequence(a, b)));
}

TEST(CompareImages, LongTextsGoByLines) {
    // 25,500 words a side, fifteen a line (too few line feeds to read as
    // tags): past the word limit the lines are the units, so one changed word
    // shows its whole line.
    constexpr int kWordsPerLine = 15;
    std::u16string a, b, lineA, lineB;
    for (int line = 0; line < 1700; ++line) {
        std::u16string wordsA, wordsB;
        for (int w = 0; w < kWordsPerLine; ++w) {
            const std::u16string word = u"w" + toWide(std::to_string(line * kWordsPerLine + w));
            const std::u16string other = line == 1200 && w == 3 ? std::u16string(u"changed") : word;
            wordsA += (w ? u" " : u"") + word;
            wordsB += (w ? u" " : u"") + other;
        }
        // The comma joins both assignments under the if. The lines are kept before their line feed
        // is added, as the expected runs do not include it.
        if (line == 1200) lineA = wordsA, lineB = wordsB;
        a += wordsA + u"\n";
        b += wordsB + u"\n";
    }
    const PromptDiff d = comparePrompts(a, false, b, false);
    ASSERT_EQ(d.mode, PromptDiffMode::Words);
    // One removed and one added run: the 1699 equal lines must not show up as runs.
    ASSERT_EQ(d.runs.size(), 2u);
    EXPECT_EQ(d.removed[0], lineA);
    EXPECT_EQ(d.added[0], lineB);
}

TEST(CompareImages, TextsWithNothingInCommon) {
    std::u16string a, b;
    // The differing first letter keeps any word of a from equaling one of b. With neither commas
    // nor line feeds, the texts are compared as words.
    for (int i = 0; i < 30000; ++i) {
        a += u"a" + toWide(std::to_string(i)) + u" ";
        b += u"b" + toWide(std::to_string(i)) + u" ";
    }
    const PromptDiff d = comparePrompts(a, false, b, false);
    ASSERT_EQ(d.runs.size(), 2u);
    // The removal comes before the addition that replaces it.
    EXPECT_FALSE(d.runs[0].added);
    EXPECT_TRUE(d.runs[1].added);
    // The removed run covers the whole text except the space after the last word, which accounts
    // for the 1.
    EXPECT_EQ(d.removed[0].size() + 1, a.size());
}

}  // namespace
}  // namespace viewer
