// NovelAI's character captions, read from the Comment JSON beside its settings.
#include "metadata/generators/novelai_characters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "metadata/generators/generator_parsers.h"
#include "metadata/generators/json_generators.h"
#include "metadata/generators/stealth_text.h"
#include "tests/metadata/generator_test_util.h"

namespace viewer {
namespace {

using test::narrow;
using test::wide;

// Narrow mirror of CharacterPrompt, so that expected values can be written as plain string
// literals. The number is the 1-based place in the caption list, not the place among the
// characters kept.
struct Character {
    std::size_t number;
    std::string prompt;
    std::string negative;
    bool operator==(const Character&) const = default;
};

std::vector<Character> charactersOf(const GenerationInfo& info) {
    std::vector<Character> out;
    for (const CharacterPrompt& c : info.characterPrompts) out.push_back({c.number, narrow(c.prompt), narrow(c.negative)});
    return out;
}

// A Comment whose v4 prompts hold these character lists (JSON text, or empty for no member).
std::string comment(std::string_view characters, std::string_view negatives) {
    // The object is left open here: each optional member brings its own leading comma, and the
    // return line adds the closing brace.
    std::string json = R"({"prompt": "2girls, 1boy, dancing", "uc": "lowres", "steps": 28)";
    if (!characters.empty()) {
        // The list text goes in unchecked, which lets a case pass an object instead of a list, or
        // entries of the wrong type.
        json += R"(, "v4_prompt": {"caption": {"base_caption": "2girls", "char_captions": )" + std::string(characters) +
                R"(}, "use_coords": true})";
    }
    if (!negatives.empty()) {
        // Written independently of the positive list, so the two can differ in length or one can
        // be absent.
        json += R"(, "v4_negative_prompt": {"caption": {"base_caption": "lowres", "char_captions": )" +
                std::string(negatives) + "}}";
    }
    return json + "}";
}

TEST(NovelAiCharacters, OnePromptPairPerCaptionInListOrder) {
    const std::string miku = R"({"char_caption": "girl, hatsune miku, spread arms, ", "centers": [{"x": 0.5, "y": 0.3}]})";
    const std::string rin = R"({"char_caption": "girl, kagamine rin, hand up, "})";
    struct Case {
        const char* name;
        std::string comment;
        std::vector<Character> want;
    };
    // Negatives pair with prompts by position, and the prompt list decides which characters exist.
    // An entry needs a string char_caption and at least one non-empty text. In the case with
    // skipped entries, the first has both texts empty, the second holds a number and the third is
    // a bare string, so the negatives "n2" and "n3" cannot rescue them. The fourth has no caption,
    // the fifth is null, and the sixth becomes the only character, still numbered 6.
    const Case cases[] = {
        {"captions with negatives, untrimmed", comment("[" + miku + ", " + rin + "]", R"([{"char_caption": " bad hands"}, {"char_caption": "extra arms"}])"),
         {{1, "girl, hatsune miku, spread arms, ", " bad hands"}, {2, "girl, kagamine rin, hand up, ", "extra arms"}}},
        {"no negative list", comment("[" + miku + ", " + rin + "]", ""),
         {{1, "girl, hatsune miku, spread arms, ", ""}, {2, "girl, kagamine rin, hand up, ", ""}}},
        {"empty negatives, as NovelAI writes them", comment("[" + miku + "]", R"([{"char_caption": ""}])"),
         {{1, "girl, hatsune miku, spread arms, ", ""}}},
        {"fewer negatives than characters", comment("[" + miku + ", " + rin + "]", R"([{"char_caption": "n1"}])"),
         {{1, "girl, hatsune miku, spread arms, ", "n1"}, {2, "girl, kagamine rin, hand up, ", ""}}},
        {"more negatives than characters: the extra ones are not characters",
         comment("[" + miku + "]", R"([{"char_caption": "n1"}, {"char_caption": "n2"}])"),
         {{1, "girl, hatsune miku, spread arms, ", "n1"}}},
        {"an empty prompt with a negative still counts", comment(R"([{"char_caption": ""}])", R"([{"char_caption": "n1"}])"),
         {{1, "", "n1"}}},
        {"skipped entries keep their numbers",
         comment(R"([{"char_caption": ""}, {"char_caption": 5}, "girl", {"centers": []}, null, )" + rin + "]",
                 R"([{"char_caption": ""}, {"char_caption": "n2"}, {"char_caption": "n3"}])"),
         {{6, "girl, kagamine rin, hand up, ", ""}}},
        {"a malformed negative entry reads as empty", comment("[" + rin + "]", R"([{"char_caption": ["x"]}])"),
         {{1, "girl, kagamine rin, hand up, ", ""}}},
        {"a negative list that is not a list", comment("[" + rin + "]", R"({"char_caption": "n"})"),
         {{1, "girl, kagamine rin, hand up, ", ""}}},
        {"an empty list", comment("[]", "[]"), {}},
        {"char_captions not a list", comment(R"({"char_caption": "x"})", ""), {}},
        {"no v4_prompt", comment("", R"([{"char_caption": "n1"}])"), {}},
        {"v4_prompt not an object", R"({"prompt": "a", "v4_prompt": "x"})", {}},
        {"caption not an object", R"({"prompt": "a", "v4_prompt": {"caption": [1]}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<GenerationInfo> have = readNovelAiComment(wide(c.comment), u"");
        // Must hold in the malformed cases too: bad captions cost the characters, never the whole
        // record.
        ASSERT_TRUE(have);
        EXPECT_EQ(charactersOf(*have), c.want);
    }
}

TEST(NovelAiCharacters, CaptionsAreNotSettings) {
    const std::string json = comment(R"([{"char_caption": "girl"}])", "");
    const auto have = readNovelAiComment(wide(json), u"");
    ASSERT_TRUE(have);
    // The same comment without any v4 prompt is the baseline, so the checks below need no list of
    // expected settings.
    const auto without = readNovelAiComment(wide(comment("", "")), u"");
    ASSERT_TRUE(without);
    // Asserted before the loop because the loop indexes both lists by the size of the first.
    ASSERT_EQ(have->settings.size(), without->settings.size());
    for (std::size_t i = 0; i < have->settings.size(); ++i) EXPECT_EQ(have->settings[i].key, without->settings[i].key);
    // The prompt still comes from the top-level "prompt" member; neither base_caption nor the
    // character's caption is mixed into it.
    EXPECT_EQ(have->prompt, without->prompt);
    EXPECT_EQ(have->characterPrompts.size(), 1u);
}

// NovelAI's WebP (the texts as one JSON object in the UserComment) and its
// hidden bits carry the same Comment, escaped inside that object.
TEST(NovelAiCharacters, TheTextsObjectOfAWebpOrThePixelsKeepsThem) {
    // In a raw string the backslashes are literal, so Comment is a JSON string whose content is
    // JSON again. The reader has to unescape it once before the captions can be found.
    const std::string texts =
        R"({"Software": "NovelAI", "Source": "NovelAI Diffusion V4.5 4BDE2A90", "Comment": "{\"prompt\": \"2girls\", )"
        R"(\"steps\": 28, \"v4_prompt\": {\"caption\": {\"char_captions\": [{\"char_caption\": \"girl, \"}]}}}"})";
    // There is no v4_negative_prompt in the text, hence the empty negative.
    const std::vector<Character> want = {{1, "girl, ", ""}};
    const std::optional<GenerationInfo> exif = readJsonUserComment(wide(texts));
    ASSERT_TRUE(exif);
    EXPECT_EQ(charactersOf(*exif), want);
    // The same text goes through the second entry point, which must give the same characters as
    // the UserComment reader.
    const std::optional<GenerationInfo> hidden = readStealthGenerationInfo(wide(texts));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(charactersOf(*hidden), want);
}

TEST(NovelAiCharacters, LooksAtTheFirst32Entries) {
    std::string list = "[";
    // Builds 37 valid captions, c1 to c37, five more than the limit. A separator goes before all
    // but the first, because a trailing comma would make the JSON invalid.
    for (std::size_t i = 0; i < kMaxCharacterCaptions + 5; ++i) {
        list += (i ? ", " : "") + std::string(R"({"char_caption": "c)") + std::to_string(i + 1) + "\"}";
    }
    const auto have = readNovelAiComment(wide(comment(list + "]", "")), u"");
    ASSERT_TRUE(have);
    ASSERT_EQ(have->characterPrompts.size(), kMaxCharacterCaptions);
    // Numbers start at 1, so the last one kept equals the limit itself.
    EXPECT_EQ(have->characterPrompts.back().number, kMaxCharacterCaptions);
    // The literal fixes the limit at 32. The two checks above follow the constant and would still
    // pass if it changed.
    EXPECT_EQ(narrow(have->characterPrompts.back().prompt), "c32");
}

}  // namespace
}  // namespace viewer
