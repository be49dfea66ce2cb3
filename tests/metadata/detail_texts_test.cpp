/*
 * Checks the functions that turn an image's metadata into the text of the detail tabs. The text
 * builders for extended settings, wildcard references and raw entries are first tested on
 * hand-made input, including their filters, ordering and limits. detailText is then tested as the
 * step that picks one of these texts by tab index, where the wildcard tab also depends on which
 * prompt source is selected. The tests share no state, and missing information or an index out of
 * range is expected to give short or empty text.
 */
#include "metadata/detail_texts.h"
#include "metadata/key_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viewer {
namespace {

// Adds four units to the name, so the 512-unit name becomes a reference of 516. The length limit
// tested below counts the name alone.
std::u16string underscored(std::u16string_view name) {
    std::u16string s(u"__");
    s.append(name).append(u"__");
    return s;
}

TEST(ExtendedInfoText, LeavesOutKeySettingsPromptsAndTemplates) {
    // The two filters treat case differently: "NEGATIVE TEMPLATE" is dropped, while "seed" stays
    // although "Seed" goes. A name merely containing "prompt" is dropped, but a template name must
    // match as a whole, so "Templates" stays. What remains keeps its order.
    const GenerationInfo info{u"Stable Diffusion WebUI", u"p", u"n", {
        {u"Steps", u"20"},
        {u"Hires upscaler", u"Latent"},
        {u"ADetailer prompt", u"face"},
        {u"Template", u"tp"},
        {u"NEGATIVE TEMPLATE", u"ntp"},
        {u"Templates", u"kept: not exactly template"},
        {u"Lora hashes", u"a: 1, b: 2"},
        {u"PromptStyle", u"contains prompt"},
        {u"Seed", u"1"},
        {u"seed", u"lower-case is no key setting"},
    }};
    EXPECT_EQ(extendedInfoText(info),
              u"Hires upscaler: Latent\nTemplates: kept: not exactly template\nLora hashes: a: 1, b: 2\n"
              u"seed: lower-case is no key setting\n");
}

TEST(ExtendedInfoText, NovelAiSettingsAllButPrompts) {
    // "v4_prompt" falls to the prompt filter. The lower-case "steps" and "seed" are no key
    // settings, so they appear in the extended text and the key settings hold just the generator
    // row.
    const GenerationInfo info{u"NovelAI", u"p", u"n", {
        {u"steps", u"28"}, {u"sampler", u"k_euler"}, {u"v4_prompt", u"{...}"}, {u"seed", u"9"},
    }};
    EXPECT_EQ(extendedInfoText(info), u"steps: 28\nsampler: k_euler\nseed: 9\n");
    EXPECT_EQ(keySettingsText(info), u"生成元: NovelAI\n");
}

TEST(ExtendedInfoText, EmptyWhenNothingIsLeft) {
    EXPECT_EQ(extendedInfoText(std::nullopt), u"");
    // Both entries are filtered out, and the result must be empty, without a stray line feed.
    const GenerationInfo onlyKeys{u"Stable Diffusion WebUI", u"", u"", {{u"Steps", u"1"}, {u"Template", u"t"}}};
    EXPECT_EQ(extendedInfoText(onlyKeys), u"");
}

// The vectors are compared element by element, so a case checks the order of the references as
// well as their names.
struct WildcardCase {
    const char* what;
    std::u16string text;
    std::vector<std::u16string> want;
};

TEST(WildcardReferences, Scan) {
    const std::u16string name512(512, u'a');
    const std::u16string name513(513, u'b');
    // Markers pair from left to right and both are used up. In "__a__b__c__" the marker closing a
    // cannot open b, so b is plain text and c is the next name. In "___x__" the first two
    // underscores open and the third belongs to the name "_x".
    const WildcardCase cases[] = {
        {"empty", u"", {}},
        {"single", u"1girl, __hair__, smile", {u"__hair__"}},
        {"repeats listed once, first-appearance order",
         u"__b__ __a__ __b__, __b__", {u"__b__", u"__a__"}},
        {"four underscores are an empty name", u"____", {}},
        {"empty name consumes both markers", u"____x__y__", {u"__y__"}},
        {"closing marker never reopens", u"__a__b__c__", {u"__a__", u"__c__"}},
        {"name over a line feed skipped, search goes on after its close",
         u"__bro\nken__ok__x__", {u"__x__"}},
        {"carriage return also breaks a name", u"__a\rb__ __c__", {u"__c__"}},
        {"in a comment line too", u"# __commented__\nreal", {u"__commented__"}},
        {"unclosed marker", u"__open", {}},
        {"marker with fewer than 2 units after it", u"x__a", {}},
        {"three underscores then name", u"___x__", {u"___x__"}},
        {"dynamic prompt syntax is just text", u"{__a__|__b__}", {u"__a__", u"__b__"}},
        {"512 units accepted", underscored(name512), {underscored(name512)}},
        {"513 units skipped", underscored(name513) + u" __z__", {u"__z__"}},
        {"exact comparison", u"__A__ __a__", {u"__A__", u"__a__"}},
    };
    for (const WildcardCase& c : cases) EXPECT_EQ(wildcardReferences(c.text), c.want) << c.what;
}

TEST(WildcardReferences, StopsAt128Distinct) {
    std::u16string text;
    std::vector<std::u16string> want;
    // Three fixed digits make the names distinct: 123 gives 1, 2 and 3, so "w123". The 200 names
    // exceed the limit of 128.
    for (int i = 0; i < 200; ++i) {
        std::u16string name(u"w");
        for (int divisor : {100, 10, 1}) name.push_back(static_cast<char16_t>(u'0' + i / divisor % 10));
        const std::u16string ref = underscored(name);
        text.append(ref).append(u", ");
        // Repeats do not use up the cap.
        if (i % 3 == 0) text.append(underscored(u"w000")).append(u" ");
        if (want.size() < kMaxWildcardReferences) want.push_back(ref);
    }
    const std::vector<std::u16string> got = wildcardReferences(text);
    // The literal pins the limit. want is built from the constant, so without this line a changed
    // constant would move both sides together and pass.
    ASSERT_EQ(got.size(), 128u);
    EXPECT_EQ(got, want);
}

TEST(RawText, BracketedNameTextAndEmptyLinePerEntry) {
    ImageMetadata meta;
    // The two Software entries show that repeated names are not merged. An empty text still gets
    // its own line, hence three line breaks after the last name. Line feeds inside a text stay as
    // they are.
    meta.texts = {{u"parameters", u"a\nb\nSteps: 1"}, {u"Software", u"x"}, {u"Software", u""}};
    EXPECT_EQ(rawText(meta), u"[parameters]\r\na\nb\nSteps: 1\r\n\r\n[Software]\r\nx\r\n\r\n[Software]\r\n\r\n\r\n");
    EXPECT_EQ(rawText(ImageMetadata{}), u"");
}

TEST(DetailText, TabsOfAWebUiImage) {
    ImageMetadata meta;
    meta.texts = {{u"parameters", u"raw"}};
    meta.info = GenerationInfo{u"Stable Diffusion WebUI", u"__hair__, __eyes__", u"__bad__", {
        {u"Steps", u"20"}, {u"Template", u"__tmpl__"}, {u"Hires upscaler", u"Latent"},
    }};
    // The Template setting adds a second source next to the image's own prompts, so selections 0
    // and 1 are valid and 2 is one past the end.
    const std::vector<PromptSource> sources = buildPromptSources(meta.info);
    ASSERT_EQ(sources.size(), 2u);
    const std::u16string first(kWildcardTabFirstLine);

    EXPECT_EQ(detailText(0, meta, sources, 0), u"生成元: Stable Diffusion WebUI\nSteps: 20\n");
    EXPECT_EQ(detailText(1, meta, sources, 0), u"Hires upscaler: Latent\n");
    EXPECT_EQ(detailText(2, meta, sources, 0), first + u"__hair__\n__eyes__\n__bad__\n")
        << "positive then negative of the selected source";
    EXPECT_EQ(detailText(2, meta, sources, 1), first + u"__tmpl__\n");
    EXPECT_EQ(detailText(2, meta, sources, 2), first) << "selection outside the list";
    EXPECT_EQ(detailText(3, meta, sources, 0), u"[parameters]\r\nraw\r\n\r\n");
    EXPECT_EQ(detailText(4, meta, sources, 0), u"");
    EXPECT_EQ(detailText(-1, meta, sources, 0), u"");
}

TEST(DetailText, PositiveAndNegativeAreJoinedByALineFeed) {
    // A name cut by the join is no reference: "__a" + "\n" + "b__" spans a line break.
    const std::vector<PromptSource> sources{{u"生成後", u"x __a", u"b__ __c__", u"generated"}};
    // The joined text is "x __a\nb__ __c__". The markers around "a\nb" are consumed as a pair and
    // skipped, which leaves __c__ intact.
    EXPECT_EQ(detailText(2, ImageMetadata{}, sources, 0), std::u16string(kWildcardTabFirstLine) + u"__c__\n");
}

TEST(DetailText, WithoutInformation) {
    ImageMetadata meta;
    // A text entry without generation information fills just the raw tab. The wildcard tab keeps
    // its first line even with no sources.
    meta.texts = {{u"Software", u"GIMP"}};
    const std::vector<PromptSource> none;
    EXPECT_EQ(detailText(0, meta, none, 0), u"");
    EXPECT_EQ(detailText(1, meta, none, 0), u"");
    EXPECT_EQ(detailText(2, meta, none, 0), std::u16string(kWildcardTabFirstLine));
    EXPECT_EQ(detailText(3, meta, none, 0), u"[Software]\r\nGIMP\r\n\r\n");
}

}  // namespace
}  // namespace viewer
