// Draw Things' and Midjourney's descriptions, line by line and parameter by
// parameter.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "metadata/generators/description_generators.h"
#include "tests/metadata/generator_test_util.h"

namespace viewer {
namespace {

using test::narrow;
using test::Settings;
using test::settingsOf;
using test::wide;

// The last line that starts with "Steps:" divides the description: before it come the prompt and
// then, from the first line starting with "-", the negative; what follows it is dropped. In "a
// fox\nSteps: 1\n-neg\nSteps: 2, Seed: 3\ntrailer" the earlier Steps line therefore stays in the
// prompt and "trailer" disappears. Without such a line the whole text is prompt.
TEST(DrawThingsDescription, PromptNegativeAndSettingsLines) {
    struct Case {
        const char* what;
        std::string description;
        std::string prompt;
        std::string negative;
        Settings settings;
    } cases[] = {
        {"prompt, negative over two lines, settings",
         "a fox\nin snow\n-blurry\nwatermark\nSteps: 20, Sampler: Euler A, Seed: 7",
         "a fox\nin snow",
         "blurry\nwatermark",
         {{"Steps", "20"}, {"Sampler", "Euler A"}, {"Seed", "7"}}},
        {"CR LF lines, a quoted value with a comma",
         "a fox\r\n-ugly\r\nSteps: 8, Model: \"a, b\"\r\n",
         "a fox",
         "ugly",
         {{"Steps", "8"}, {"Model", "a, b"}}},
        {"no negative line", "a fox\nSteps: 4", "a fox", "", {{"Steps", "4"}}},
        {"the last settings line counts; lines after it are dropped",
         "a fox\nSteps: 1\n-neg\nSteps: 2, Seed: 3\ntrailer",
         "a fox\nSteps: 1",
         "neg",
         {{"Steps", "2"}, {"Seed", "3"}}},
        {"a \"-\" line after the settings line is not the negative", "a fox\nSteps: 2\n-late", "a fox", "",
         {{"Steps", "2"}}},
        {"only the first \"-\" loses its dash", "-neg\n-more\nSteps: 2", "", "neg\n-more", {{"Steps", "2"}}},
        {"an indented Steps line is prompt, so there are no settings", "a fox\n-neg\n Steps: 2",
         "a fox\n-neg\n Steps: 2", "", {}},
        {"no settings line: all prompt, dashes and all", "a fox\n-not a negative", "a fox\n-not a negative", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is not optional: even a text with no settings line comes back as Draw Things,
        // so this reader does not decide whose text it is.
        const GenerationInfo info = readDrawThingsDescription(wide(c.description));
        EXPECT_EQ(narrow(info.generator), "Draw Things");
        EXPECT_EQ(narrow(info.prompt), c.prompt);
        EXPECT_EQ(narrow(info.negativePrompt), c.negative);
        EXPECT_EQ(settingsOf(info), c.settings);
    }
}

constexpr std::string_view kJob = "0f1e2d3c-4b5a-6978-8a9b-acbdcedfe0f1";

// The prompt ends at the first " --" followed by a letter, so "well -- lit" and "a --5 b" stay
// whole. A value runs on to the next such mark or to the job ID, which is how "cars, trees" stays
// one value. Job ID follows the parameters, and Author, if given, comes last.
TEST(MidjourneyDescription, PromptParametersFlagsAndJobId) {
    const std::string job(kJob);
    struct Case {
        const char* what;
        std::string description;
        std::optional<std::string> author;
        std::string prompt;
        Settings settings;
    } cases[] = {
        {"parameters with values",
         "a castle, well -- lit --ar 2:1 --v 6 --stylize 80 --no cars, trees Job ID: " + job,
         "mj-user",
         "a castle, well -- lit",
         {{"ar", "2:1"}, {"v", "6"}, {"stylize", "80"}, {"no", "cars, trees"}, {"Job ID", job}, {"Author", "mj-user"}}},
        {"flags give empty values", "tiles --tile --raw --ar 1:1 Job ID: " + job, std::nullopt, "tiles",
         {{"tile", ""}, {"raw", ""}, {"ar", "1:1"}, {"Job ID", job}}},
        {"no parameters, trailing spaces and a line feed", "  a quiet lake   Job ID: " + job + "  \n", std::nullopt,
         "a quiet lake", {{"Job ID", job}}},
        {"upper-case hexadecimal", "x Job ID: 0F1E2D3C-4B5A-6978-8A9B-ACBDCEDFE0F1", std::nullopt, "x",
         {{"Job ID", "0F1E2D3C-4B5A-6978-8A9B-ACBDCEDFE0F1"}}},
        {"\" --\" before a digit is prompt", "a --5 b --q 2 Job ID: " + job, std::nullopt, "a --5 b",
         {{"q", "2"}, {"Job ID", job}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the UTF-16 author alive for the call, since the optional passed below holds just a
        // view of it.
        const std::u16string author = c.author ? wide(*c.author) : u"";
        const auto info = readMidjourneyDescription(
            wide(c.description), c.author ? std::optional<std::u16string_view>(author) : std::nullopt);
        ASSERT_TRUE(info);
        EXPECT_EQ(narrow(info->generator), "Midjourney");
        EXPECT_EQ(narrow(info->prompt), c.prompt);
        EXPECT_EQ(settingsOf(*info), c.settings);
    }
}

TEST(MidjourneyDescription, TextsThatDoNotEndWithAJobIdAreNotMidjourneys) {
    const std::string job(kJob);
    // The near misses each spoil the ending in one way: words after the ID, seven digits instead
    // of eight in the first group, "_" for the last hyphen, "g" as a digit, no space after the
    // colon, a small "d" in "Job id".
    const std::string texts[] = {
        "a castle --ar 2:1",
        "a castle Job ID: " + job + " and more",
        "a castle Job ID: " + job.substr(1),
        "a castle Job ID: 0f1e2d3c-4b5a-6978-8a9b_acbdcedfe0f1",
        "a castle Job ID: 0f1e2d3c-4b5a-6978-8a9b-acbdcedfe0fg",
        "a castle Job ID:" + job,
        "a castle Job id: " + job,
        "",
    };
    for (const std::string& text : texts) EXPECT_FALSE(readMidjourneyDescription(wide(text), std::nullopt)) << text;
}

TEST(MidjourneyDescription, ParametersStopBeforeTheSettingsLimit) {
    std::string text = "p";
    // The names start with a letter because " --" before a digit would be prompt. With Job ID and
    // Author the text offers 202 entries, so the size check below needs a limit of at most 202.
    for (int i = 0; i < 200; ++i) text += " --p" + std::to_string(i) + " " + std::to_string(i);
    const auto info = readMidjourneyDescription(wide(text + " Job ID: " + std::string(kJob)), std::u16string_view(u"a"));
    ASSERT_TRUE(info);
    // The parameters have to stop two short of the limit to leave places for Job ID and Author.
    // This is an assertion because the next lines index from that size.
    ASSERT_EQ(info->settings.size(), kMaxListEntries);
    EXPECT_EQ(narrow(info->settings[kMaxListEntries - 2].key), "Job ID");
    EXPECT_EQ(narrow(info->settings.back().key), "Author");
}

}  // namespace
}  // namespace viewer
