/*
 * Exercises the rules behind registering a favorite from a prompt view. One call to
 * registrationCandidates turns the shown source, image path, full text, proposed name and text
 * selection into three candidates, which registrationPreview then renders as text. Two further
 * rules feed the dialog: the list of category choices, and whether a category change may replace
 * the proposed name. The tests share no state and call plain functions, so they can run in any
 * order.
 */
#include "favorites_ui/registration_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace viewer {
namespace {

// The prompt carries a brace choice and a CRLF so the tests can tell raw text from normalised
// text: the shown candidate must keep both exactly as they are.
PromptSource templateSource() { return {u"元入力 抽選前", u"a {cat|dog}\r\nsitting", u"lowres", u"template"}; }

TEST(RegistrationCandidates, ThreeCandidatesFromTheShownSource) {
    const RegistrationCandidates c =
        registrationCandidates(templateSource(), u"C:\\img\\a.png", u"full\ntext", u"cat (2)", TextSelection{});
    // A default TextSelection holds no text, and that alone decides hasSelection.
    EXPECT_FALSE(c.hasSelection);
    EXPECT_EQ(c.fromShown.name, u"cat (2)");
    EXPECT_EQ(c.fromShown.kind, u"prompt");
    EXPECT_EQ(c.fromShown.prompt, u"a {cat|dog}\r\nsitting");  // saving normalises it
    EXPECT_EQ(c.fromShown.negative, u"lowres");
    EXPECT_EQ(c.fromShown.originType, u"template");
    EXPECT_EQ(c.fromShown.originLabel, u"元入力 抽選前");
    EXPECT_EQ(c.fromShown.originImage, u"C:\\img\\a.png");
    EXPECT_TRUE(c.fromShown.category.empty());
    EXPECT_TRUE(c.fromShown.path.empty());
    EXPECT_TRUE(c.fromShown.created.empty());

    EXPECT_EQ(c.fromFullText.kind, u"full");
    EXPECT_EQ(c.fromFullText.text, u"full\ntext");
    EXPECT_TRUE(c.fromFullText.prompt.empty());
    EXPECT_TRUE(c.fromFullText.negative.empty());
    EXPECT_EQ(c.fromFullText.originType, u"full");
    EXPECT_EQ(c.fromFullText.originLabel, u"生成情報全文");
    EXPECT_EQ(c.fromFullText.originImage, u"C:\\img\\a.png");
    EXPECT_EQ(c.fromFullText.name, u"cat (2)");

    // Without a selection the third candidate still exists: its texts are empty but its label
    // comes from the shown source, so callers must check hasSelection rather than look for a
    // missing candidate.
    EXPECT_TRUE(c.fromSelection.prompt.empty());
    EXPECT_TRUE(c.fromSelection.negative.empty());
    EXPECT_EQ(c.fromSelection.originLabel, u"元入力 抽選前");
}

TEST(RegistrationCandidates, TheSelectionGoesWhereItsBoxBelongs) {
    struct Case {
        SelectionBox box;
        // Chooses which of the two text fields must receive the selection; the other must stay
        // empty.
        bool negative;
        const char16_t* originType;
        const char16_t* originLabel;
    };
    const Case cases[] = {
        {SelectionBox::ShownPrompt, false, u"template", u"元入力 抽選前"},
        {SelectionBox::ShownNegative, true, u"template", u"元入力 抽選前"},
        {SelectionBox::GeneratedPrompt, false, u"generated", u"生成後"},
        {SelectionBox::GeneratedNegative, true, u"generated", u"生成後"},
    };
    for (const Case& c : cases) {
        const RegistrationCandidates got =
            registrationCandidates(templateSource(), u"C:\\img\\a.png", u"", u"x", TextSelection{c.box, u"red\r\neyes"});
        EXPECT_TRUE(got.hasSelection);
        // Selected text is normalised on the way in, unlike the shown prompt: "red\r\neyes"
        // arrives as "red\neyes".
        EXPECT_EQ(got.fromSelection.prompt, c.negative ? u"" : u"red\neyes");
        EXPECT_EQ(got.fromSelection.negative, c.negative ? u"red\neyes" : u"");
        EXPECT_EQ(got.fromSelection.originType, c.originType);
        EXPECT_EQ(got.fromSelection.originLabel, c.originLabel);
        // The other candidates do not change with the selection.
        EXPECT_EQ(got.fromShown.originLabel, u"元入力 抽選前");
        EXPECT_EQ(got.fromShown.prompt, templateSource().prompt);
    }
    // An empty selection is no selection.
    EXPECT_FALSE(registrationCandidates(templateSource(), u"", u"", u"x", {SelectionBox::ShownPrompt, u""}).hasSelection);
}

TEST(RegistrationCandidates, PreviewWithCrLfLineEnds) {
    const RegistrationCandidates c =
        registrationCandidates(templateSource(), u"", u"Steps: 20\nSeed: 1", u"x", TextSelection{});
    // The preview uses CRLF throughout without doubling an existing one, and turns the lone LF of
    // the full text into CRLF.
    EXPECT_EQ(registrationPreview(c.fromShown), u"a {cat|dog}\r\nsitting\r\n\r\nNegative:\r\nlowres");
    EXPECT_EQ(registrationPreview(c.fromFullText), u"Steps: 20\r\nSeed: 1");
    // An empty prompt candidate still yields the separator and the "Negative:" heading, so the
    // preview is not an empty string.
    EXPECT_EQ(registrationPreview(c.fromSelection), u"\r\n\r\nNegative:\r\n");
}

TEST(RegistrationDialog, CategoryChoicesListEachCategoryOnce) {
    auto entry = [](std::u16string category, bool oldTemplate = false) {
        Favorite f = newFavorite();
        f.name = u"n";
        f.category = std::move(category);
        f.isOldTemplate = oldTemplate;
        return f;
    };
    const std::vector<Favorite> entries = {entry(u""), entry(u"風景"), entry(u"people"), entry(u"風景"),
                                           entry(u"未分類"), entry(u"旧テンプレ（txt）", true)};
    // Order is that of first appearance. The empty category counts as 未分類, so entry 0 and entry 4
    // merge into one choice, the second 風景 is dropped, and the old template's category is left
    // out.
    EXPECT_EQ(registrationCategoryChoices(entries), (std::vector<std::u16string>{u"未分類", u"風景", u"people"}));
    // Before the favorites tab was ever shown the library list is empty.
    EXPECT_EQ(registrationCategoryChoices({}), std::vector<std::u16string>{u"未分類"});
}

TEST(RegistrationDialog, ANewCategoryReproposesOnlyAnUntouchedName) {
    // The arguments are the current name, the last proposed name and the new category. Equal names
    // mean the proposal is untouched, so the category comes back to build a new one from.
    EXPECT_EQ(reproposalCategory(u"cat (2)", u"cat (2)", u"風景"), std::optional<std::u16string>(u"風景"));
    EXPECT_EQ(reproposalCategory(u"cat", u"cat", u"未分類"), std::optional<std::u16string>(u"未分類"));
    // An empty category is a valid answer and differs from nullopt, so test the optional itself
    // and not its text.
    EXPECT_EQ(reproposalCategory(u"cat", u"cat", u""), std::optional<std::u16string>(u""));
    // The user typed a name of their own: it stays.
    EXPECT_EQ(reproposalCategory(u"my cat", u"cat (2)", u"風景"), std::nullopt);
    // A category being typed that is no folder name yet proposes nothing.
    for (const std::u16string& bad : {std::u16string(u"a/b"), std::u16string(u"con"), std::u16string(u"trailing."), std::u16string(101, u'c')}) {
        // The name is untouched in each of these cases, so only the category can cause the
        // nullopt: a separator, a reserved device name, a trailing dot, and 101 characters.
        EXPECT_EQ(reproposalCategory(u"cat", u"cat", bad), std::nullopt);
    }
}

}  // namespace
}  // namespace viewer
