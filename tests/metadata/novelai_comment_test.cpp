/*
 * Checks how the JSON text of a NovelAI comment becomes a GenerationInfo. A table of cases passes
 * a comment and a description to readNovelAiComment and compares generator, prompt, negative
 * prompt and settings, or expects no result at all. The description serves as the prompt only when
 * the first "prompt" member is missing or is not a string. The other tests cover the two limits:
 * 128 kept settings, and the length of the text that is accepted.
 */
#include "metadata/generators/generator_parsers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/metadata/generator_test_util.h"

namespace viewer {
namespace {

using test::narrow;
using test::Settings;
using test::settingsOf;
using test::wide;

// Expected fields after conversion to narrow strings. The generator is left out because it is the
// same in all successful cases.
struct Want {
    std::string prompt;
    std::string negative;
    Settings settings;
};

struct Case {
    const char* name;
    std::string comment;
    std::string description;
    // Empty when the comment must be refused, which differs from a Want with empty fields: "{}"
    // succeeds, a JSON array does not.
    std::optional<Want> want;
};

TEST(ReadNovelAiComment, TakesPromptUcAndScalarMembers) {
    // A string prompt keeps its outer spaces, while a description used in its place is trimmed: "
    // \r\n1girl, solo\t\n" gives "1girl, solo". Members named prompt or uc never become settings,
    // whatever their type, so "uc": 5 vanishes although "steps": 1 is kept. With two prompts the
    // first decides even if unusable: {"x": 1} followed by "second" yields the description.
    // Numbers keep their written form, so 5.0 does not become 5.
    const Case cases[] = {
        {"string prompt and uc unchanged, scalars in order, numbers verbatim",
         R"({"prompt": " 1girl, {{smile}} ", "steps": 28, "scale": 5.0, "uc": "lowres ",)"
         R"( "sampler": "k_euler_ancestral", "sm": false, "seed": 2253955223, "noise": 0.0})",
         "description is not used",
         Want{" 1girl, {{smile}} ",
              "lowres ",
              {{"steps", "28"}, {"scale", "5.0"}, {"sampler", "k_euler_ancestral"}, {"sm", "false"},
               {"seed", "2253955223"}, {"noise", "0.0"}}}},
        {"structured prompt falls back to the trimmed Description",
         R"({"prompt": {"caption": {"base_caption": "x"}}, "uc": "bad", "steps": 23})",
         " \r\n1girl, solo\t\n", Want{"1girl, solo", "bad", {{"steps", "23"}}}},
        {"structured prompt and no Description", R"({"prompt": ["x"], "steps": 23})", "",
         Want{"", "", {{"steps", "23"}}}},
        {"no prompt member: Description", R"({"req_type": "sketch"})", "a cat",
         Want{"a cat", "", {{"req_type", "sketch"}}}},
        {"uc null gives an empty negative and never a setting",
         R"({"prompt": "a", "uc": null, "steps": 1})", "", Want{"a", "", {{"steps", "1"}}}},
        {"uc not a string gives an empty negative", R"({"prompt": "a", "uc": 5})", "", Want{"a", "", {}}},
        {"empty strings, arrays, objects and nulls are not settings",
         R"({"prompt": "a", "empty": "", "list": [1, 2], "v4_prompt": {"caption": {}}, "none": null,)"
         R"( "ok": true})",
         "", Want{"a", "", {{"ok", "true"}}}},
        {"first prompt decides; later prompt and uc members are skipped",
         R"({"prompt": {"x": 1}, "prompt": "second", "uc": "n1", "uc": "n2", "k": "v"})", "desc",
         Want{"desc", "n1", {{"k", "v"}}}},
        {"keys kept exactly as written", R"({"Steps": 1, "cfg_rescale": 0})", "",
         Want{"", "", {{"Steps", "1"}, {"cfg_rescale", "0"}}}},
        {"empty object still succeeds", "{}", "  a cat  ", Want{"a cat", "", {}}},
        {"JSON array", R"([{"prompt": "a"}])", "a", std::nullopt},
        {"JSON string", R"("prompt")", "a", std::nullopt},
        {"not JSON", "GIMPで再保存しただけ", "", std::nullopt},
        {"text after the object", R"({"prompt": "a"} x)", "", std::nullopt},
        {"whitespace around the object", " \n{\"prompt\": \"a\"}\r\n", "", Want{"a", "", {}}},
        {"empty comment", "", "a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<GenerationInfo> have = readNovelAiComment(wide(c.comment), wide(c.description));
        // Asserted, not expected, because the lines below dereference both sides once have is set.
        ASSERT_EQ(have.has_value(), c.want.has_value());
        if (!have) continue;
        EXPECT_EQ(narrow(have->generator), "NovelAI");
        EXPECT_EQ(narrow(have->prompt), c.want->prompt);
        EXPECT_EQ(narrow(have->negativePrompt), c.want->negative);
        EXPECT_EQ(settingsOf(*have), c.want->settings);
    }
}

TEST(ReadNovelAiComment, KeepsTheFirst128Settings) {
    std::string comment = R"({"prompt": "a")";
    // Adds k0 to k199, 72 more than are kept. The prompt member before them takes no place in the
    // 128.
    for (int i = 0; i < 200; ++i) comment += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
    comment += "}";
    const std::optional<GenerationInfo> have = readNovelAiComment(wide(comment), u"");
    ASSERT_TRUE(have);
    ASSERT_EQ(have->settings.size(), 128u);
    // The last key shows that the surplus is cut from the end and the earliest settings survive.
    EXPECT_EQ(narrow(have->settings.back().key), "k127");
}

TEST(ReadNovelAiComment, SkippedMembersDoNotCountTowardsTheCap) {
    std::string comment = R"({"prompt": "a")";
    // Empty strings are not settings. If these 100 used up places, only 28 would remain and the
    // last key would be k27 instead of k127.
    for (int i = 0; i < 100; ++i) comment += ", \"e" + std::to_string(i) + "\": \"\"";
    // With 130 usable members the cap is still reached, so this also shows that it applies after
    // the skipping.
    for (int i = 0; i < 130; ++i) comment += ", \"k" + std::to_string(i) + "\": 1";
    comment += "}";
    const std::optional<GenerationInfo> have = readNovelAiComment(wide(comment), u"");
    ASSERT_TRUE(have);
    ASSERT_EQ(have->settings.size(), 128u);
    EXPECT_EQ(narrow(have->settings.front().key), "k0");
    EXPECT_EQ(narrow(have->settings.back().key), "k127");
}

TEST(ReadNovelAiComment, RefusesCommentsLongerThanTheMetadataLimit) {
    // Padding with whitespace keeps the JSON valid, so only the length decides.
    std::u16string comment = u"{\"prompt\": \"a\"}";
    // Pads the text to exactly the limit, the longest length still read. The single space added
    // later takes it one unit over.
    comment.resize(kMaxJsonTextUnits, u' ');
    EXPECT_TRUE(readNovelAiComment(comment, u""));
    comment.push_back(u' ');
    EXPECT_FALSE(readNovelAiComment(comment, u""));
}

}  // namespace
}  // namespace viewer
