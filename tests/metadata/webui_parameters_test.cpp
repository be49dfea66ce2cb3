/*
 * Checks how parseWebUiParameters splits WebUI infotext into prompt, negative prompt and settings,
 * or refuses text without a usable settings line. Tables of Case values go one by one through
 * check, which widens the UTF-8 text, parses it and narrows the result back for comparison. The
 * tests that build long settings lines call the parser directly and look at the count and the ends
 * of the list. The cases share no state.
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

struct Want {
    std::string prompt;
    std::string negative;
    Settings settings;
};

struct Case {
    const char* name;
    std::string text;
    std::optional<Want> want;  // absent: the text is not WebUI infotext
};

// Compares one parse with its expectation, under a trace that puts the case name into failure
// output. A failed ASSERT_EQ returns from this function alone, so the calling loop goes on to the
// cases after it.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    const std::optional<GenerationInfo> have = parseWebUiParameters(wide(c.text));
    // Presence has to agree before anything is dereferenced: past this line have and c.want are
    // both set or both empty, so the single test of have below covers c.want too.
    ASSERT_EQ(have.has_value(), c.want.has_value());
    if (!have) return;
    EXPECT_EQ(narrow(have->generator), "Stable Diffusion WebUI");
    EXPECT_EQ(narrow(have->prompt), c.want->prompt);
    EXPECT_EQ(narrow(have->negativePrompt), c.want->negative);
    EXPECT_EQ(settingsOf(*have), c.want->settings);
}

TEST(ParseWebUiParameters, SplitsPromptNegativeAndSettingsLines) {
    // Two results worked through. The second negative line loses its 16-unit prefix and leaves "
    // bird", which joins "dog" after a line feed; that space is now inside the text and survives,
    // while the one before "dog" is at the edge and is trimmed. In "Steps: 20, stray, Size: 5x5" a
    // key runs up to the next colon, which makes it "stray, Size".
    const Case cases[] = {
        {"three lines, sampler name with a space",
         "masterpiece, 1girl\nNegative prompt: lowres, bad hands\n"
         "Steps: 20, Sampler: DPM++ 2M, CFG scale: 7, Seed: 3782896554, Size: 1024x1024",
         Want{"masterpiece, 1girl",
              "lowres, bad hands",
              {{"Steps", "20"}, {"Sampler", "DPM++ 2M"}, {"CFG scale", "7"}, {"Seed", "3782896554"},
               {"Size", "1024x1024"}}}},
        {"no settings line, even with a negative prompt", "a cat\nNegative prompt: dog\nSeed: 1", std::nullopt},
        {"empty text", "", std::nullopt},
        {"\"Steps: \" with nothing after it trims to \"Steps:\"", "a cat\nSteps: \t", std::nullopt},
        {"case-sensitive prefix", "a cat\nsteps: 20", std::nullopt},
        {"settings line alone", "Steps: 20", Want{"", "", {{"Steps", "20"}}}},
        {"indented settings line qualifies, key trimmed", "a cat\n \tSteps: 20, Seed: 1",
         Want{"a cat", "", {{"Steps", "20"}, {"Seed", "1"}}}},
        {"lines after the settings line are dropped, Template among them",
         "a cat\nSteps: 20, Seed: 1\nTemplate: a __animal__\nmore",
         Want{"a cat", "", {{"Steps", "20"}, {"Seed", "1"}}}},
        {"Template before the settings line is prompt or negative text",
         "a cat\nTemplate: a __animal__\nNegative prompt: dog\nHires prompt: x\nSteps: 20",
         Want{"a cat\nTemplate: a __animal__", "dog\nHires prompt: x", {{"Steps", "20"}}}},
        {"Template on the settings line is a setting", "a cat\nSteps: 20, Template: a __animal__",
         Want{"a cat", "", {{"Steps", "20"}, {"Template", "a __animal__"}}}},
        {"the last of two \"Steps: \" lines is the settings line",
         "a cat\nSteps: 10, Seed: 1\nNegative prompt: dog\nSteps: 20, Seed: 2",
         Want{"a cat\nSteps: 10, Seed: 1", "dog", {{"Steps", "20"}, {"Seed", "2"}}}},
        {"leading empty lines vanish, inner ones stay", "\n\nfirst\n\nsecond\nSteps: 1",
         Want{"first\n\nsecond", "", {{"Steps", "1"}}}},
        {"indented \"Negative prompt:\" stays in the prompt", "a cat\n Negative prompt: dog\nSteps: 1",
         Want{"a cat\n Negative prompt: dog", "", {{"Steps", "1"}}}},
        {"bare 16-unit prefix switches with no text", "a cat\nNegative prompt:\ndog\nSteps: 1",
         Want{"a cat", "dog", {{"Steps", "1"}}}},
        {"a second negative line loses its prefix and continues",
         "a cat\nNegative prompt: dog\nNegative prompt: bird\nSteps: 1",
         Want{"a cat", "dog\n bird", {{"Steps", "1"}}}},
        {"a trailing word without a colon ends the settings", "a cat\nSteps: 20, Seed: 1, trailing",
         Want{"a cat", "", {{"Steps", "20"}, {"Seed", "1"}}}},
        {"a colon-less word inside the line joins the next key", "Steps: 20, stray, Size: 5x5",
         Want{"", "", {{"Steps", "20"}, {"stray, Size", "5x5"}}}},
        {"empty key dropped, empty value kept", "Steps: 20, : lost, VAE: , Seed: 1",
         Want{"", "", {{"Steps", "20"}, {"VAE", ""}, {"Seed", "1"}}}},
        {"Japanese prompt", "テスト、猫\nSteps: 20", Want{"テスト、猫", "", {{"Steps", "20"}}}},
    };
    for (const Case& c : cases) check(c);
}

// A quoted value runs to its unescaped closing quote and is then decoded as JSON. If either step
// fails, the raw text is kept, quotes included. An unknown escape such as \x still ends at the
// closing quote, so Seed is read after it; with no closing quote, Seed becomes part of the value.
TEST(ParseWebUiParameters, QuotedValuesDecodeOnlyAsWholeJsonStrings) {
    const Case cases[] = {
        {"commas and colons inside quotes",
         R"(Steps: 20, Lora hashes: "detail: 5ab7e1f0, style: 0c1d2e3f", Version: v1.10.1)",
         Want{"", "",
              {{"Steps", "20"}, {"Lora hashes", "detail: 5ab7e1f0, style: 0c1d2e3f"}, {"Version", "v1.10.1"}}}},
        {"escaped quote, line feed, backslash and \\u escape",
         R"(Steps: 20, Template: "say \"hi\"\nC:\\x \u3042", Seed: 1)",
         Want{"", "", {{"Steps", "20"}, {"Template", "say \"hi\"\nC:\\x あ"}, {"Seed", "1"}}}},
        {"escape JSON does not know keeps the raw span, quotes included",
         R"(Steps: 20, Wildcard: "a\xb, c", Seed: 1)",
         Want{"", "", {{"Steps", "20"}, {"Wildcard", R"("a\xb, c")"}, {"Seed", "1"}}}},
        {"missing closing quote takes the rest of the line",
         R"(Steps: 20, Template: "a cat, Seed: 1)",
         Want{"", "", {{"Steps", "20"}, {"Template", R"("a cat, Seed: 1)"}}}},
        {"backslash as the last unit of an unterminated quote",
         "Steps: 20, Template: \"a cat\\",
         Want{"", "", {{"Steps", "20"}, {"Template", "\"a cat\\"}}}},
        {"spaces after the colon are skipped before the quote", R"(Steps: 20, A:    "x, y")",
         Want{"", "", {{"Steps", "20"}, {"A", "x, y"}}}},
        {"empty quoted value", R"(Steps: 20, A: "", B: 2)",
         Want{"", "", {{"Steps", "20"}, {"A", ""}, {"B", "2"}}}},
        {"text after the closing quote starts the next key", R"(Steps: 20, A: "x" tail, B: 2)",
         Want{"", "", {{"Steps", "20"}, {"A", "x"}, {"tail, B", "2"}}}},
    };
    for (const Case& c : cases) check(c);
}

// In the last case "b\r\r\n" gives up one CR to the line end and keeps the other in the prompt.
// The unterminated quote after A keeps its raw text, and the CR left at its end shows that CR is
// not trimmed as blank space.
TEST(ParseWebUiParameters, LineEndsCrLfMatchLfAndLoneCrStays) {
    // Ends with a line end so that the settings line is covered as well: a CR left behind there
    // would become part of the last value, 1.
    const std::string lf = "a cat\n\nsitting\nNegative prompt: dog\nSteps: 20, Seed: 1\n";
    std::string crlf;
    for (char ch : lf) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    const Want want{"a cat\n\nsitting", "dog", {{"Steps", "20"}, {"Seed", "1"}}};
    check({"LF", lf, want});
    check({"CR LF", crlf, want});
    // A CR that is not part of a line end is ordinary text; only one CR before
    // the LF is removed.
    check({"lone CR", "a\rb\r\r\nc\r\nSteps: 20, Seed: 1\r2, A: \"x\r\r\n",
           Want{"a\rb\r\nc", "", {{"Steps", "20"}, {"Seed", "1\r2"}, {"A", "\"x\r"}}}});
}

// Builds 130 settings, Steps and K1 to K129. The 128 kept are Steps and K1 to K127; later ones are
// left out and do not push out earlier ones.
TEST(ParseWebUiParameters, KeepsTheFirst128Settings) {
    std::string line = "Steps: 20";
    for (int i = 1; i < 130; ++i) line += ", K" + std::to_string(i) + ": " + std::to_string(i);
    const std::optional<GenerationInfo> have = parseWebUiParameters(wide("a cat\n" + line));
    ASSERT_TRUE(have);
    ASSERT_EQ(have->settings.size(), 128u);
    EXPECT_EQ(narrow(have->settings.front().key), "Steps");
    EXPECT_EQ(narrow(have->settings.back().key), "K127");
    EXPECT_EQ(narrow(have->settings.back().value), "127");
}

// Steps and 127 K settings make exactly 128 kept entries, and Last would be the 129th. If the 50
// empty keys used up places, reading would already stop at K77, as 1 + 50 + 77 = 128.
TEST(ParseWebUiParameters, DroppedEmptyKeysDoNotCountTowardsTheCap) {
    std::string line = "Steps: 20";
    for (int i = 0; i < 50; ++i) line += ", : x";
    for (int i = 1; i < 128; ++i) line += ", K" + std::to_string(i) + ": v";
    line += ", Last: v";
    const std::optional<GenerationInfo> have = parseWebUiParameters(wide(line));
    ASSERT_TRUE(have);
    ASSERT_EQ(have->settings.size(), 128u);
    EXPECT_EQ(narrow(have->settings.back().key), "K127");
}

}  // namespace
}  // namespace viewer
