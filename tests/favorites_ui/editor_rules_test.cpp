/*
 * Checks the rules behind the favorites editor as plain function calls, without a window. Three
 * builders make the records that matter: an editable prompt favorite, a read-only old template and
 * one that failed to load; boxesOf turns a record into the texts its editor boxes would hold. The
 * tests pass these records, often with box texts that differ from them, and compare the labels,
 * button states, copies and new records that come back. Keeping record and boxes apart shows
 * whether a rule reads the stored value or the edited one.
 */
#include "favorites_ui/editor_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/text.h"

namespace viewer {
namespace {

// The update stamp is late enough in the UTC day for Japan time to fall on the next date and
// month: 20:15 on 31 January becomes 05:15 on 1 February.
Favorite stored() {
    Favorite f = newFavorite();
    f.path = u"C:\\fav\\people\\memo.json";
    f.name = u"memo";
    f.category = u"people";
    f.prompt = u"sky\nsea";
    f.negative = u"lowres";
    f.originType = u"generated";
    f.originLabel = u"生成後";
    f.originImage = u"C:\\img\\a.png";
    f.created = u"2024-01-01T00:00:00Z";
    f.updated = u"2024-01-31T20:15:00Z";
    return f;
}

// The CR LF is kept in the text so the tests can tell which rules convert line ends, and
// originImage has a value so that its removal on import can be seen.
Favorite storedOldTemplate() {
    Favorite f = newFavorite();
    f.path = u"C:\\templates\\old.txt";
    f.name = u"old";
    f.category = kOldTemplateCategory;
    f.kind = kKindFull;
    f.text = u"whole\r\ntext";
    f.originType = kOriginFull;
    f.originLabel = kOldTemplateCategory;
    f.originImage = u"ignored";
    f.isOldTemplate = true;
    return f;
}

// The filled loadError makes the editor treat this record as read-only, and its text ends up in
// the editor's status.
Favorite unreadable() {
    Favorite f = newFavorite();
    f.path = u"C:\\fav\\broken.json";
    f.name = u"broken";
    f.loadError = u"お気に入りJSONを読み取れません。";
    return f;
}

// An empty category appears in the box under its label 未分類; editorToFavorite turns that label back
// into an empty string.
EditorTexts boxesOf(const Favorite& f) { return {f.name, f.category.empty() ? u"未分類" : f.category, f.prompt, f.negative}; }

TEST(FavoriteEditor, DisplayTimeIsJapanTimeForAValidStamp) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"2024-01-31T20:15:00Z", u"2024-02-01 05:15"},
        {u"2024-01-31T14:59:59Z", u"2024-01-31 23:59"},
        {u"2024-12-31T15:00:00Z", u"2025-01-01 00:00"},
        {u"2024-02-28T15:30:00Z", u"2024-02-29 00:30"},
        {u"2023-02-28T15:30:00Z", u"2023-03-01 00:30"},
        {u"1601-01-01T00:00:00Z", u"1601-01-01 09:00"},
        // Not a valid date or time, or not the 20-character form: as it is.
        {u"2024-02-30T10:00:00Z", u"2024-02-30T10:00:00Z"},
        {u"2023-02-29T10:00:00Z", u"2023-02-29T10:00:00Z"},
        {u"2024-13-01T00:00:00Z", u"2024-13-01T00:00:00Z"},
        {u"2024-01-31T24:00:00Z", u"2024-01-31T24:00:00Z"},
        {u"2024-01-31T23:60:00Z", u"2024-01-31T23:60:00Z"},
        {u"1600-12-31T23:00:00Z", u"1600-12-31T23:00:00Z"},
        {u"2024-01-31 20:15:00Z", u"2024-01-31 20:15:00Z"},
        {u"2024-01-31T20:15:00+", u"2024-01-31T20:15:00+"},
        {u"2024-01-31T20:15:00.5Z", u"2024-01-31T20:15:00.5Z"},
        {u"2024-01-31", u"2024-01-31"},
        {u"", u""},
    };
    // A valid stamp moves nine hours ahead, so 15:30 on 28 February gives 00:30 on the 29th in
    // 2024 but on 1 March in 2023. The range starts with 1601: 1600-12-31T23:00:00Z comes back
    // unchanged although nine hours more would reach 1601.
    for (const auto& [updated, shown] : cases) EXPECT_EQ(displayTime(updated), shown) << toUtf8(updated);
}

TEST(FavoriteEditor, HeaderTipAndSectionLabels) {
    const Favorite f = stored();
    EXPECT_EQ(editorHeader(f), u"生成後 · 更新 2024-02-01 05:15");
    EXPECT_EQ(editorHeaderTip(f), u"出所: 生成後\n元画像: C:\\img\\a.png");
    EXPECT_EQ(promptSectionTitle(f), u"生成後 · Prompt");
    EXPECT_EQ(negativeSectionTitle(f), u"生成後 · Negative");
    // A CR LF counts as one unit, a lone CR as one, a pair of surrogates as two.
    EXPECT_EQ(promptSectionLabel(f, u"sky\r\nsea"), u"生成後 · Prompt 7字");
    // One each for a, the CR and b, and two for the surrogate pair make 5; in the case before, the
    // CR LF makes 3 + 1 + 3 = 7.
    EXPECT_EQ(promptSectionLabel(f, u"a\rb\U0001F600"), u"生成後 · Prompt 5字");
    EXPECT_EQ(negativeSectionLabel(f, u""), u"生成後 · Negative 0字");
    const Favorite old = storedOldTemplate();
    EXPECT_EQ(promptSectionTitle(old), u"旧テンプレ（txt） · 全文");
    EXPECT_EQ(promptSectionLabel(old, old.text), u"旧テンプレ（txt） · 全文 10字");
    // The old template has no update stamp, and displayTime returns an empty string for an empty
    // one, so the header ends in the space after 更新.
    EXPECT_EQ(editorHeader(old), u"旧テンプレ（txt） · 更新 ");
}

TEST(FavoriteEditor, StatusReadOnlyAndDirtyRules) {
    const std::optional<Favorite> none;
    const std::optional<Favorite> clean = stored();
    const std::optional<Favorite> old = storedOldTemplate();
    const std::optional<Favorite> broken = unreadable();
    EXPECT_TRUE(isEditorReadOnly(none));
    EXPECT_TRUE(isEditorReadOnly(old));
    EXPECT_TRUE(isEditorReadOnly(broken));
    EXPECT_FALSE(isEditorReadOnly(clean));

    EXPECT_EQ(editorStatus(none, false), u"");
    EXPECT_EQ(editorStatus(clean, false), u"");
    EXPECT_EQ(editorStatus(clean, true), u"● 未保存の変更");
    // The load error wins over the unsaved flag, which is true here.
    EXPECT_EQ(editorStatus(broken, true), u"読めないファイル: お気に入りJSONを読み取れません。");

    EXPECT_TRUE(editMarksUnsaved(clean, false));
    // A true second argument keeps an edit from marking even an editable favorite as unsaved.
    EXPECT_FALSE(editMarksUnsaved(clean, true));
    EXPECT_FALSE(editMarksUnsaved(none, false));
    EXPECT_FALSE(editMarksUnsaved(old, false));
}

TEST(FavoriteEditor, ButtonStates) {
    // The boxes are given apart from the record because copying depends on what the boxes hold:
    // the same stored favorite loses both copy buttons once its boxes are empty.
    struct Case {
        const char* what;
        std::optional<Favorite> current;
        bool unsaved;
        EditorTexts boxes;
        EditorButtons want;
    };
    // Without a path there is no file to delete, so this record can be saved, reverted and
    // duplicated but not removed.
    Favorite fresh = newFavorite();
    fresh.name = u"新しいお気に入り";
    Favorite full = stored();
    full.kind = kKindFull;
    full.text = u"all";
    const Case cases[] = {
        {"nothing shown", std::nullopt, false, {}, {}},
        {"clean", stored(), false, boxesOf(stored()), {true, true, false, false, true, true, false}},
        {"unsaved", stored(), true, boxesOf(stored()), {true, true, true, true, true, true, false}},
        {"empty boxes", stored(), true, {u"memo", u"people", u"", u""}, {false, false, true, true, true, true, false}},
        {"never saved", fresh, true, {fresh.name, u"未分類", u"", u""}, {false, false, true, true, true, false, false}},
        {"full", full, false, {u"memo", u"people", u"all", u"stale"}, {true, false, false, false, true, true, false}},
        {"old template", storedOldTemplate(), false, {u"old", u"旧テンプレ（txt）", u"whole", u""}, {true, false, false, false, false, false, true}},
        {"unreadable", unreadable(), false, {u"broken", u"未分類", u"", u""}, {false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // Comparing field by field makes a failure name both the button and the case.
        const EditorButtons got = editorButtons(c.current, c.unsaved, c.boxes);
        EXPECT_EQ(got.copyPrompt, c.want.copyPrompt) << c.what;
        EXPECT_EQ(got.copyNegative, c.want.copyNegative) << c.what;
        EXPECT_EQ(got.save, c.want.save) << c.what;
        EXPECT_EQ(got.revert, c.want.revert) << c.what;
        EXPECT_EQ(got.duplicate, c.want.duplicate) << c.what;
        EXPECT_EQ(got.remove, c.want.remove) << c.what;
        EXPECT_EQ(got.import, c.want.import) << c.what;
    }
}

TEST(FavoriteEditor, EditorToFavoriteTakesTheBoxesAsTheyAre) {
    const Favorite f = stored();
    // The name keeps its outer spaces. Each CR LF becomes one LF while a lone CR stays, so a, CR
    // LF, b, CR, c is stored as a, LF, b, CR, c.
    Favorite edited = editorToFavorite(f, {u" memo ", u"未分類", u"a\r\nb\rc", u"x\r\n"});
    EXPECT_EQ(edited.name, u" memo ");
    EXPECT_EQ(edited.category, u"");
    EXPECT_EQ(edited.prompt, u"a\nb\rc");
    EXPECT_EQ(edited.negative, u"x\n");
    EXPECT_EQ(edited.path, f.path);
    EXPECT_EQ(edited.created, f.created);
    // The label counts as "no category" on an exact match; with a trailing space it is an ordinary
    // category name.
    EXPECT_EQ(editorToFavorite(f, {u"memo", u"未分類 ", u"", u""}).category, u"未分類 ");

    Favorite full = f;
    full.kind = kKindFull;
    full.text = u"old";
    // For a full favorite the third box goes into text, and the stored prompt and negative stay as
    // they were, whatever the fourth box holds.
    edited = editorToFavorite(full, {u"memo", u"people", u"new\r\ntext", u"unused"});
    EXPECT_EQ(edited.text, u"new\ntext");
    EXPECT_EQ(edited.prompt, f.prompt);
    EXPECT_EQ(edited.negative, f.negative);
}

TEST(FavoriteEditor, RecordsForNewDuplicateAndImport) {
    // The two filters and 未分類 are labels of the category list, not category names, so a favorite
    // started under one of them gets no category.
    for (const std::u16string fixed : {u"すべて", u"未分類", u"旧テンプレ（txt）"}) EXPECT_EQ(startedFavorite(fixed).category, u"");
    const Favorite started = startedFavorite(u"people");
    EXPECT_EQ(started.category, u"people");
    EXPECT_EQ(started.name, u"新しいお気に入り");
    EXPECT_EQ(started.kind, u"prompt");
    EXPECT_EQ(started.originType, u"manual");
    EXPECT_TRUE(started.path.empty());

    // Path and creation time are cleared, so the copy counts as never saved and cannot be taken
    // for the original's file.
    const Favorite copy = duplicateOf(stored());
    EXPECT_EQ(copy.name, u"memo のコピー");
    EXPECT_TRUE(copy.path.empty());
    EXPECT_TRUE(copy.created.empty());
    EXPECT_EQ(copy.category, u"people");
    EXPECT_EQ(copy.prompt, stored().prompt);
    Favorite longName = stored();
    longName.name = std::u16string(60, u'a') + std::u16string(40, u'b');
    // The name has 100 characters. It is cut to 90, that is 60 a and 30 b, and the five characters
    // of the suffix bring it to 95, still a valid name.
    EXPECT_EQ(duplicateOf(longName).name, std::u16string(60, u'a') + std::u16string(30, u'b') + u" のコピー");
    EXPECT_TRUE(isValidNameSegment(duplicateOf(longName).name));

    // The import drops what ties the record to the txt file, but leaves the CR LF in the text;
    // conversion is not this step's work.
    const Favorite imported = importedOldTemplate(storedOldTemplate());
    EXPECT_TRUE(imported.path.empty());
    EXPECT_TRUE(imported.category.empty());
    EXPECT_TRUE(imported.originImage.empty());
    EXPECT_FALSE(imported.isOldTemplate);
    EXPECT_EQ(imported.originLabel, u"旧テンプレから取り込み");
    EXPECT_EQ(imported.originType, u"full");
    EXPECT_EQ(imported.kind, u"full");
    EXPECT_EQ(imported.name, u"old");
    EXPECT_EQ(imported.text, u"whole\r\ntext");

    EXPECT_EQ(deleteQuestion(u"memo"), u"「memo」をごみ箱へ移動しますか？");
}

TEST(FavoriteEditor, CopiesTheTextAsEdited) {
    const std::optional<Favorite> f = stored();
    const EditorTexts boxes = {u"renamed", u"people", u"edited\r\nprompt", u"neg\r\n"};
    // Text and label both come from the boxes: the label says "renamed" although the record is
    // still called memo.
    const std::optional<FavoriteCopy> prompt = favoriteCopy(f, false, boxes);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->text, u"edited\nprompt");
    EXPECT_EQ(prompt->label, u"お気に入り「renamed」 · Prompt");
    EXPECT_FALSE(prompt->negative);
    const std::optional<FavoriteCopy> negative = favoriteCopy(f, true, boxes);
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->text, u"neg\n");
    EXPECT_EQ(negative->label, u"お気に入り「renamed」 · Negative");
    EXPECT_TRUE(negative->negative);

    const std::optional<Favorite> old = storedOldTemplate();
    const std::optional<FavoriteCopy> whole = favoriteCopy(old, false, {u"old", u"", u"whole\r\ntext", u""});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->label, u"お気に入り「old」 · 全文");
    EXPECT_EQ(whole->text, u"whole\ntext");
    // A full favorite has no negative to copy, even when that box holds text. The next two cases
    // show that an unreadable favorite and no favorite at all also give nothing.
    EXPECT_FALSE(favoriteCopy(old, true, {u"old", u"", u"whole", u"x"}));
    EXPECT_FALSE(favoriteCopy(std::optional<Favorite>(unreadable()), false, {u"broken", u"", u"x", u""}));
    EXPECT_FALSE(favoriteCopy(std::nullopt, false, boxes));

    // Enter in the list: the negative only for a prompt favorite with an empty prompt box.
    EXPECT_TRUE(listCopyTakesNegative(f, u""));
    // Text in the prompt box takes precedence, although this favorite also has a negative.
    EXPECT_FALSE(listCopyTakesNegative(f, u"x"));
    EXPECT_FALSE(listCopyTakesNegative(old, u""));
    EXPECT_FALSE(listCopyTakesNegative(std::nullopt, u""));
}

}  // namespace
}  // namespace viewer
