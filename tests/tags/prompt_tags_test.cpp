/*
 * Compares a printed form of what the prompt reader returns with a printed form of the expected
 * tags. One loop walks a table: a row's prompt goes through readPromptTags with its NovelAI flag,
 * then both lists go through describe, so weights match as formatWeight prints them and not as raw
 * doubles. The later tests cover what that comparison hides or leaves out: exact equality of
 * weights reached by different forms, the printing itself, very deep and very long prompts, and
 * network references.
 */
#include "tags/prompt_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace viewer {
namespace {

struct Want {
    std::u16string text;
    double weight;
};

struct Case {
    const char* name;
    std::u16string prompt;
    // Chooses the syntax. When set, braces and groups such as 1.2::tag:: carry a weight; when not,
    // they stay in the tag's text.
    bool novelAi;
    std::vector<Want> want;
};

// Prints the tags in order as [text weight], so one string comparison covers count, order, text
// and weight, and a failure shows both lists. No tags give an empty string.
std::string describe(const std::vector<PromptTag>& tags) {
    std::string s;
    for (const PromptTag& t : tags) s += "[" + toUtf8(t.text) + " " + formatWeight(t.weight) + "]";
    return s;
}

TEST(PromptTags, ReadsEveryWeightForm) {
    // Nested weights multiply: ((tag:1.3)) is 1.1 * 1.3 = 1.43, and [[tag]] is 1 / 1.21 = 0.826,
    // expected as 0.83. Two NovelAI braces are 1.05 * 1.05 = 1.1025, expected as 1.1.
    const std::vector<Case> cases = {
        {"plain pieces, trimmed of the three spaces", u" 1girl ,\u3000solo\u00a0,\nsmile", false,
         {{u"1girl", 1}, {u"solo", 1}, {u"smile", 1}}},
        {"empty pieces left out", u"a,, ,\n\n,b,", false, {{u"a", 1}, {u"b", 1}}},
        {"CR LF is one line break", u"a\r\nb", false, {{u"a", 1}, {u"b", 1}}},
        {"round pair x1.1", u"(tag)", false, {{u"tag", 1.1}}},
        {"two round pairs x1.21", u"((tag))", false, {{u"tag", 1.21}}},
        {"explicit weight", u"(tag:1.3)", false, {{u"tag", 1.3}}},
        {"explicit weight with spaces", u"( tag : 0.5 )", false, {{u"tag", 0.5}}},
        {"explicit weight inside a pair multiplies", u"((tag:1.3))", false, {{u"tag", 1.43}}},
        {"square pair /1.1", u"[tag]", false, {{u"tag", 0.91}}},
        {"two square pairs", u"[[tag]]", false, {{u"tag", 0.83}}},
        {"square inside round cancels", u"([tag])", false, {{u"tag", 1}}},
        {"braces are text for WebUI", u"{tag}", false, {{u"{tag}", 1}}},
        {"NovelAI braces x1.05", u"{tag}", true, {{u"tag", 1.05}}},
        {"NovelAI two braces", u"{{tag}}", true, {{u"tag", 1.1}}},
        {"NovelAI square /1.05", u"[tag]", true, {{u"tag", 0.95}}},
        {"NovelAI numeric weight", u"1.2::tag::", true, {{u"tag", 1.2}}},
        {"NovelAI negative numeric weight", u"-0.8::tag::, x", true, {{u"tag", -0.8}, {u"x", 1}}},
        {"numeric weight is text for WebUI", u"1.2::tag::", false, {{u"1.2::tag::", 1}}},
        {"NovelAI numeric group over commas", u"1.2::a, b::, c", true, {{u"a", 1.2}, {u"b", 1.2}, {u"c", 1}}},
        {"round group over commas takes the weight", u"(a, b:1.2), c", false,
         {{u"a", 1.2}, {u"b", 1.2}, {u"c", 1}}},
        {"nested groups over commas", u"(a, (b), [c])", false, {{u"a", 1.1}, {u"b", 1.21}, {u"c", 1}}},
        {"group over a line feed", u"(a\nb)", false, {{u"a", 1.1}, {u"b", 1.1}}},
        {"colon without brackets is text", u"rating:general, score_9", false,
         {{u"rating:general", 1}, {u"score_9", 1}}},
        {"weight not a number stays in the text", u"(rating:general)", false, {{u"rating:general", 1.1}}},
        {"brackets not spanning the piece are text", u"a (b) c, (d)(e), (f) g", false,
         {{u"a (b) c", 1}, {u"(d)(e)", 1}, {u"(f) g", 1}}},
        {"unclosed bracket is text", u"(a, b", false, {{u"(a", 1}, {u"b", 1}}},
        {"stray closer is text", u"a), b]", false, {{u"a)", 1}, {u"b]", 1}}},
        {"mismatched kinds are text", u"(a]", false, {{u"(a]", 1}}},
        {"group whose closer is mid-piece is text", u"(a, b) c", false, {{u"(a", 1}, {u"b) c", 1}}},
        {"escaped brackets are text", u"artist \\(style\\), \\[x\\]", false,
         {{u"artist \\(style\\)", 1}, {u"\\[x\\]", 1}}},
        {"escaped bracket inside a group", u"(a \\(b\\))", false, {{u"a \\(b\\)", 1.1}}},
        {"prompt editing is not emphasis", u"[cat:dog:0.5]", false, {{u"[cat:dog:0.5]", 1}}},
        {"LoRA reference", u"<lora:detail_v2:0.8>, 1girl", false, {{u"<lora:detail_v2>", 0.8}, {u"1girl", 1}}},
        {"LoRA without weight", u"<lora:x>", false, {{u"<lora:x>", 1}}},
        {"LyCORIS with extra fields", u"<lyco:y:0.6:0.3>", false, {{u"<lyco:y>", 0.6}}},
        {"LoRA keeps its own weight in a group", u"(<lora:x:0.7>)", false, {{u"<lora:x>", 0.7}}},
        {"LoRA not spanning the piece is text", u"a <lora:x:0.7>", false, {{u"a <lora:x:0.7>", 1}}},
        {"empty group gives nothing", u"(), [ ], a", false, {{u"a", 1}}},
        {"Japanese text", u"（笑顔）, 猫耳", false, {{u"（笑顔）", 1}, {u"猫耳", 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<PromptTag> have = readPromptTags(c.prompt, c.novelAi);
        std::vector<PromptTag> want;
        for (const Want& w : c.want) want.push_back(PromptTag{w.text, w.weight});
        // The row's name tells which prompt failed, and EXPECT lets the rows after it still run.
        EXPECT_EQ(describe(have), describe(want)) << c.name;
    }
}

// In doubles 1.1 * 1.1 is 1.2100000000000002, not the double written as 1.21. The exact comparison
// holds only if weights are rounded before they are returned.
TEST(PromptTags, RoundedWeightsOfEqualFormsAreEqual) {
    const auto a = readPromptTags(u"((tag))", false);
    const auto b = readPromptTags(u"(tag:1.21)", false);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].weight, b[0].weight);
}

TEST(PromptTags, FormatsWeights) {
    // A small negative value must not print as -0. The double nearest 2.005 lies just below it, so
    // plain printing to two places would give 2.00 where 2.01 is wanted.
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1"}, {1.1, "1.1"}, {1.21, "1.21"}, {1.0 / 1.1, "0.91"}, {-0.8, "-0.8"}, {-0.001, "0"}, {2.005, "2.01"},
    };
    for (const auto& [value, want] : cases) EXPECT_EQ(formatWeight(value), want) << value;
}

TEST(PromptTags, DeepAndLongPromptsStayBounded) {
    // Far deeper than any prompt: the levels past the limit are read as text,
    // not recursed into.
    std::u16string deep(100000, u'(');
    // Without the x the innermost pair would be empty, and an empty group gives no tag.
    deep += u"x";
    deep += std::u16string(100000, u')');
    const auto tags = readPromptTags(deep, false);
    ASSERT_EQ(tags.size(), 1u);
    // 32 pairs count as emphasis and lose their 64 brackets; the other 99968 pairs stay around the
    // x, which makes 199937 characters.
    EXPECT_EQ(tags[0].text.size(), 200000u - 64u + 1u);

    std::u16string wide;
    // Only 50 different texts occur, so the count below also shows that repeated tags are kept.
    // The last comma adds no tag.
    for (int i = 0; i < 200000; ++i) wide += u"(t" + toWide(std::to_string(i % 50)) + u"), ";
    EXPECT_EQ(readPromptTags(wide, true).size(), 200000u);
    EXPECT_EQ(readPromptTags(std::u16string(300000, u'{'), true).size(), 1u);
    // A number this large is not accepted as a weight, so the whole piece stays text.
    EXPECT_EQ(readPromptTags(u"99999999999999999999::a::", true)[0].text, u"99999999999999999999::a::");
}

TEST(PromptTags, KnowsNetworkReferences) {
    EXPECT_TRUE(isNetworkReference(u"<lora:x>"));
    // The kind is matched without regard to case.
    EXPECT_TRUE(isNetworkReference(u"<LyCo:x>"));
    EXPECT_FALSE(isNetworkReference(u"lora:x"));
    EXPECT_FALSE(isNetworkReference(u"<hypernet:x>"));
}

}  // namespace
}  // namespace viewer
