/*
 * Pins down how generation info becomes an ordered list of prompt sources, and how positions in
 * that list are looked up. Most tests build a GenerationInfo, often through infoWith, and compare
 * the whole result of buildPromptSources, so a change in order, label, text or key fails. The
 * later tests feed such lists to rememberedSourceIndex, shownSource and sourcesOfKind. The
 * equality and printing functions at the top serve gtest's comparisons and failure messages.
 */
#include "metadata/prompt_sources.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/text.h"

namespace viewer {

// Must stay outside the unnamed namespace: std::vector's comparison finds it by argument-dependent
// lookup, which searches viewer but not the unnamed namespace inside it.
bool operator==(const PromptSource& a, const PromptSource& b) {
    return a.label == b.label && a.prompt == b.prompt && a.negative == b.negative && a.key == b.key;
}
// gtest finds this by the same lookup. The fields are converted because a char stream cannot print
// UTF-16 strings.
void PrintTo(const PromptSource& s, std::ostream* os) {
    *os << "{" << toUtf8(s.label) << " | " << toUtf8(s.prompt) << " | " << toUtf8(s.negative) << " | " << toUtf8(s.key) << "}";
}

namespace {

// The two prompts here must match those of kGenerated, which heads most expected lists below.
GenerationInfo infoWith(std::vector<SettingEntry> settings) {
    return GenerationInfo{u"Stable Diffusion WebUI", u"gen prompt", u"gen negative", std::move(settings)};
}

const PromptSource kGenerated{u"生成後", u"gen prompt", u"gen negative", u"generated"};

TEST(FindSettingValue, IgnoresAsciiCaseAndTakesTheFirstMatch) {
    const GenerationInfo info = infoWith({
        {u"Steps", u"20"},
        {u"template", u"first"},
        {u"Template", u"second"},
        {u"TEMPLATE", u"third"},
        {u"Ä", u"umlaut"},
    });
    // The second entry matches letter for letter, yet the earlier "template" wins: position
    // decides, not the closer spelling.
    EXPECT_EQ(findSettingValue(info, u"Template"), u"first");
    EXPECT_EQ(findSettingValue(info, u"STEPS"), u"20");
    // An absent setting reads as an empty string, so this result alone cannot tell it from one
    // stored with an empty value.
    EXPECT_EQ(findSettingValue(info, u"Missing"), u"");
    EXPECT_EQ(findSettingValue(info, u"Templat"), u"") << "a prefix is not a match";
    // Only A-Z fold: "ä" is not the lower case of "Ä" here.
    EXPECT_EQ(findSettingValue(info, u"ä"), u"");
    EXPECT_EQ(findSettingValue(info, u"Ä"), u"umlaut");
}

struct SourcesCase {
    const char* what;
    std::vector<SettingEntry> settings;
    std::vector<PromptSource> want;  // after the generated source
};

// Fixed sources gather a prompt and its negative into one entry wherever the two stand in the
// settings. Other names ending in "prompt" follow in settings order, one entry per setting, so
// "Refiner prompt" and "Refiner Negative prompt" stay separate. An entry whose prompt and negative
// are both empty is left out.
TEST(BuildPromptSources, FixedAndOtherSources) {
    const SourcesCase cases[] = {
        {"no extra prompts", {{u"Steps", u"20"}}, {}},
        {"template pair",
         {{u"Steps", u"20"}, {u"Negative Template", u"neg __w__"}, {u"Template", u"pos __w__"}},
         {{u"元入力・抽選前", u"pos __w__", u"neg __w__", u"template"}}},
        {"lower-case template found, first match wins",
         {{u"template", u"lower"}, {u"Template", u"upper"}},
         {{u"元入力・抽選前", u"lower", u"", u"template"}}},
        {"empty hires prompt and no negative: no source", {{u"Hires prompt", u""}}, {}},
        {"hires negative alone is enough",
         {{u"Hires negative prompt", u"bad"}},
         {{u"Hires", u"", u"bad", u"hires"}}},
        {"values untrimmed", {{u"TIPO prompt", u"  x  "}}, {{u"TIPO", u"  x  ", u"", u"tipo"}}},
        {"fixed sources in table order, not settings order",
         {{u"Original prompt", u"o"}, {u"TIPO nl prompt", u"nl"}, {u"TIPO prompt", u"t"}, {u"Hires prompt", u"h"},
          {u"Template", u"tp"}},
         {{u"元入力・抽選前", u"tp", u"", u"template"},
          {u"Hires", u"h", u"", u"hires"},
          {u"TIPO", u"t", u"", u"tipo"},
          {u"TIPO自然文（nl prompt）", u"nl", u"", u"other"},
          {u"Original Prompt", u"o", u"", u"other"}}},
        {"hires in another letter case is the fixed source only",
         {{u"hires PROMPT", u"h"}, {u"HIRES negative prompt", u"hn"}},
         {{u"Hires", u"h", u"hn", u"hires"}}},
        {"other prompts keep their written label; negative by name",
         {{u"Steps", u"20"}, {u"Refiner prompt", u"r"}, {u"Refiner Negative prompt", u"rn"}, {u"ADetailer prompt", u""}},
         {{u"Refiner prompt", u"r", u"", u"other"}, {u"Refiner Negative prompt", u"", u"rn", u"other"}}},
        {"name must end with prompt; 'prompt' alone counts",
         {{u"prompt", u"bare"}, {u"Prompts", u"no"}, {u"prompt style", u"no"}, {u"negativeprompt", u"n"}},
         {{u"prompt", u"bare", u"", u"other"}, {u"negativeprompt", u"", u"n", u"other"}}},
        {"nl prompt has no negative; Original negative via its own key",
         {{u"Original negative prompt", u"on"}, {u"tipo nl prompt", u""}},
         {{u"Original Prompt", u"", u"on", u"other"}}},
        {"repeated other prompt gives two sources",
         {{u"Style prompt", u"a"}, {u"Style prompt", u"b"}},
         {{u"Style prompt", u"a", u"", u"other"}, {u"Style prompt", u"b", u"", u"other"}}},
    };
    for (const SourcesCase& c : cases) {
        // The generated source heads every list, so the table states only what follows it.
        std::vector<PromptSource> want{kGenerated};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(buildPromptSources(infoWith(c.settings)), want) << c.what;
    }
}

// The label takes the number stored in the entry, not its position in the vector: the third entry,
// stored as 12, is labelled 12. A character with only a negative still gets a source, and the
// trailing comma and space are kept.
TEST(BuildPromptSources, CharactersComeLastNumberedByTheirPlaceInTheList) {
    GenerationInfo info = infoWith({{u"Hires prompt", u"h"}, {u"Style prompt", u"s"}});
    // Entry 2 of the request gave no character: the numbers keep the gap.
    info.characterPrompts = {{1, u"girl, miku, ", u""}, {3, u"", u"bad hands"}, {12, u"boy", u"n"}};
    const std::vector<PromptSource> want{
        kGenerated,
        {u"Hires", u"h", u"", u"hires"},
        {u"Style prompt", u"s", u"", u"other"},
        {u"キャラクター1", u"girl, miku, ", u"", u"other"},
        {u"キャラクター3", u"", u"bad hands", u"other"},
        {u"キャラクター12", u"boy", u"n", u"other"},
    };
    EXPECT_EQ(buildPromptSources(info), want);
}

// Both requests share one label and key, so only their order and text tell them apart. The text
// goes into the prompt field even when it asks for a negative.
TEST(BuildPromptSources, TextGenerationRequestsComeAfterTheCharacters) {
    GenerationInfo info = infoWith({{u"Hires prompt", u"h"}});
    info.characterPrompts = {{1, u"c", u""}};
    info.generatedTextInputs = {u"expand: a fox", u"write a negative"};
    const std::vector<PromptSource> want{
        kGenerated,
        {u"Hires", u"h", u"", u"hires"},
        {u"キャラクター1", u"c", u"", u"other"},
        {u"テキスト生成の入力", u"expand: a fox", u"", u"other"},
        {u"テキスト生成の入力", u"write a negative", u"", u"other"},
    };
    EXPECT_EQ(buildPromptSources(info), want);
}

TEST(BuildPromptSources, GeneratedIsAlwaysFirstEvenWhenEmpty) {
    const GenerationInfo info{u"ComfyUI", u"", u"", {}};
    const std::vector<PromptSource> want{{u"生成後", u"", u"", u"generated"}};
    EXPECT_EQ(buildPromptSources(info), want);
    // Without generation info there is not even a generated source, so index 0 is not valid for
    // every list.
    EXPECT_TRUE(buildPromptSources(std::nullopt).empty());
}

TEST(SourceKindIndex, PositionInKindTable) {
    EXPECT_EQ(sourceKindIndex(u"generated"), 0u);
    EXPECT_EQ(sourceKindIndex(u"template"), 1u);
    EXPECT_EQ(sourceKindIndex(u"hires"), 2u);
    EXPECT_EQ(sourceKindIndex(u"tipo"), 3u);
    EXPECT_EQ(sourceKindIndex(u"other"), 4u);
    EXPECT_EQ(sourceKindIndex(u"Hires"), 4u) << "case-sensitive";
    // Unknown and empty keys share the index of "other".
    EXPECT_EQ(sourceKindIndex(u""), 4u);
}

TEST(RememberedSourceIndex, FirstExactMatchElseZero) {
    const std::vector<PromptSource> sources = buildPromptSources(infoWith({
        {u"Hires prompt", u"h"}, {u"A prompt", u"a"}, {u"B prompt", u"b"},
    }));
    // Stops the test here if the list is shorter, since sources[3] is accessed below.
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(rememberedSourceIndex(sources, u"hires"), 1u);
    // Entries 2 and 3 both have the key "other"; the first is returned.
    EXPECT_EQ(rememberedSourceIndex(sources, u"other"), 2u);
    EXPECT_EQ(rememberedSourceIndex(sources, u"template"), 0u) << "missing kind falls back to generated";
    EXPECT_EQ(rememberedSourceIndex(sources, u"HIRES"), 0u) << "exact comparison";
    // The fallback 0 is also given for an empty list, so it does not prove that an entry exists.
    EXPECT_EQ(rememberedSourceIndex({}, u"hires"), 0u);
    EXPECT_EQ(shownSource({}, 0), nullptr) << "index 0 of an empty list shows nothing";
    // The result points into the list itself, so it is valid only while the vector lives and its
    // elements stay in place.
    EXPECT_EQ(shownSource(sources, 3), &sources[3]);
    EXPECT_EQ(shownSource(sources, 4), nullptr);
}

// The second argument is a kind number as sourceKindIndex gives it, not a position in the list.
TEST(SourcesOfKind, IndexesInListOrder) {
    const std::vector<PromptSource> sources = buildPromptSources(infoWith({
        {u"Template", u"t"}, {u"TIPO nl prompt", u"nl"}, {u"Refiner prompt", u"r"},
    }));
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sourcesOfKind(sources, 0), (std::vector<std::size_t>{0}));
    EXPECT_EQ(sourcesOfKind(sources, 1), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(sourcesOfKind(sources, 2).empty());
    // "TIPO nl prompt" carries the key "other", so it is found under kind 4 and not under kind 3.
    EXPECT_TRUE(sourcesOfKind(sources, 3).empty());
    EXPECT_EQ(sourcesOfKind(sources, 4), (std::vector<std::size_t>{2, 3}));
    EXPECT_TRUE(sourcesOfKind({}, 0).empty());
}

}  // namespace
}  // namespace viewer
