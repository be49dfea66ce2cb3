// The favorites tab in the real main window, on a library in a temporary
// folder: the list, its filters and selection, the editor's commands and
// questions, and what reaches the disk.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/control_ids.h"
#include "app/main_layout.h"
#include "app/main_paint.h"
#include "favorites/favorite_file.h"
#include "favorites/favorite_save.h"
#include "favorites_ui/editor_rules.h"
#include "favorites_ui/favorites_list.h"
#include "tests/favorites_ui/favorites_ui_test_support.h"

namespace viewer {
namespace {

using Names = std::vector<std::u16string>;

constexpr char16_t kUnreadableJson[] = u"お気に入りJSONを読み取れません。";

// Gives each test a window over the same seven files: five favorites, one of them broken, and two
// old templates. The row orders, counts and captions expected below all depend on this set, so
// adding or renaming a file here changes many tests.
class FavoritesTab : public test::FavoritesWindowTest {
protected:
    void SetUp() override {
        FavoritesWindowTest::SetUp();
        writeFavorite(u"memo.json", test::storedFavorite(u"masterpiece, cat on a sofa", u"lowres"));
        // The stamps differ so that sorting by time has one right order, and the empty prompt
        // makes this the favorite whose negative is previewed and copied.
        writeFavorite(u"memo2.json", test::storedFavorite(u"", u"bad hands", u"2024-06-01T00:00:00Z"));
        writeFavorite(u"風景/beach.json", test::storedFavorite(u"sea\nsand\nsun", u"", u"2024-04-01T00:00:00Z"));
        Favorite full = test::storedFavorite(u"", u"", u"2024-03-01T00:00:00Z");
        full.kind = kKindFull;
        full.text = u"1girl\nSteps: 20";
        full.originType = u"full";
        full.originLabel = u"生成情報全文";
        writeFavorite(u"people/girl.json", full);
        // Not JSON on purpose: the file must still get a row and be counted, but cannot be edited.
        writeFile(favPath(u"broken.json"), "not json");
        writeFile(templatePath(u"old.txt"), "old template\r\ntext");
        writeFile(templatePath(u"older.txt"), "dog");
        start();
    }
    // The library is read when the tab is first shown, so a test that expects rows has to call
    // this first.
    void show() { selectTab(*state, kFavoritesTab); }
    // Raw bytes, to prove that a refused command left a file exactly as it was; reading it as a
    // favorite could hide a rewrite.
    std::string fileBytes(const std::u16string& path) const { return test::readText(path); }
};

// The list asks its parent where a typed letter leads (LVN_ODFINDITEM): the
// "種類" column is searched from the row after the current one, round to the
// top, and -1 leaves the selection alone.
TEST_F(FavoritesTab, TypeAheadSearchesTheKindColumnFromTheNextRowAndWraps) {
    show();
    // Rows by name: beach 正のみ, broken 読めないファイル, girl 全文, memo 正＋負, memo2 負のみ.
    ASSERT_EQ(rowNames(), (Names{u"beach", u"broken", u"girl", u"memo", u"memo2"}));
    // Sends the main window the notification a list view would send while the user types, and
    // returns the answer: a row index, or -1 for no match. The start row is passed as given, so
    // the caller does the step to the next row.
    const auto find = [this](int start, const wchar_t* text) {
        NMLVFINDITEMW find{};
        find.hdr.hwndFrom = control(kIdFavoritesList);
        find.hdr.idFrom = kIdFavoritesList;
        find.hdr.code = LVN_ODFINDITEMW;
        find.iStart = start;
        find.lvfi.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
        find.lvfi.psz = text;
        return static_cast<int>(SendMessageW(mainWindowHandle(), WM_NOTIFY, kIdFavoritesList, reinterpret_cast<LPARAM>(&find)));
    };
    // The match is on the beginning of the kind: 負 from row 0 finds memo2 in row 4 and passes over
    // memo in row 3, whose 正＋負 merely contains it.
    struct Case {
        int start;
        const wchar_t* text;
        int row;
    };
    const Case cases[] = {
        {1, L"正", 3},       // from the row after beach: memo's 正＋負
        {4, L"正", 0},       // past the end: round to beach
        {0, L"正の", 0},     // a longer prefix
        {3, L"全文", 2},     // wraps to girl
        {0, L"負", 4},
        {0, L"x", -1},       // nothing matches
        {0, L"beach", -1},   // the name column is not searched
        {7, L"読", 1},       // a start beyond the rows begins at the top
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.start, c.text), c.row) << c.start << " " << toUtf8(fromWide(c.text));

    // Typed on the list itself: the match is selected and opened, no other row.
    HWND list = control(kIdFavoritesList);
    // Starting from memo makes the next row, memo2, the first one that begins with the typed
    // letter.
    clickRow(u"memo");
    SetFocus(list);
    SendMessageW(list, WM_CHAR, L'負', 1);
    EXPECT_EQ(selectedName(), u"memo2");
    EXPECT_EQ(test::text(kIdFavoriteName), u"memo2");
    test::pumpFor(std::chrono::milliseconds(1200));  // the list forgets the typed letters after a pause
    SendMessageW(list, WM_CHAR, L'x', 1);
    EXPECT_EQ(selectedName(), u"memo2") << "no match leaves the selection";
    EXPECT_TRUE(asked.empty());
}

TEST_F(FavoritesTab, FirstShowingScansCountsAndOpensTheFirstRow) {
    EXPECT_EQ(tabCaption(), u"お気に入り");
    // Nothing is scanned before the tab is shown, and the caption has no count until then.
    EXPECT_FALSE(page->libraryLoaded);
    show();
    EXPECT_TRUE(page->libraryLoaded);
    // Five favorites, the unreadable one included; the two old templates not.
    EXPECT_EQ(tabCaption(), u"お気に入り（5）");
    EXPECT_EQ(rowNames(), (Names{u"beach", u"broken", u"girl", u"memo", u"memo2"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(test::text(kIdFavoriteName), u"beach");
    EXPECT_EQ(test::text(kIdFavoriteCategory), u"風景");
    // The file holds bare LF; a Windows edit control needs CR LF to break lines, so the box text
    // differs from the stored one.
    EXPECT_EQ(test::text(kIdFavoritePrompt), u"sea\r\nsand\r\nsun");
    // 3 + 4 + 3 letters and two line breaks, each counted once although the box holds CR LF, make
    // 12.
    EXPECT_EQ(test::text(kIdFavoritePromptTitle), u"生成後 · Prompt 12字");
    EXPECT_EQ(test::text(kIdFavoriteNegativeTitle), u"生成後 · Negative 0字");
    EXPECT_EQ(test::text(kIdEditorHeader), u"生成後 · 更新 2024-04-01 09:00");
    EXPECT_EQ(state->controlTips[kIdEditorHeader], u"出所: 生成後\n元画像: C:\\img\\a.png");
    EXPECT_EQ(test::text(kIdEditorStatus), u"");

    // The row texts of every kind.
    struct Row {
        // One expected row. The name is used to find it, and the other three are compared with
        // columns 0, 2 and 3.
        const char16_t* name;
        const char16_t* kind;
        const char16_t* origin;
        const char16_t* preview;
    };
    const Row rows[] = {
        {u"beach", u"正のみ", u"生成後", u"sea sand sun"},
        {u"broken", u"読めないファイル", u"手入力", u""},
        {u"girl", u"全文", u"生成情報全文", u"1girl Steps: 20"},
        {u"memo", u"正＋負", u"生成後", u"masterpiece, cat on a sofa"},
        {u"memo2", u"負のみ", u"生成後", u"bad hands"},
    };
    // Line breaks turn into spaces in the preview, and memo2 falls back to its negative because
    // its prompt is empty. The broken file still shows an origin, 手入力, but no preview.
    for (const Row& row : rows) {
        const int index = rowOf(row.name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(test::listText(kIdFavoritesList, index, 0), row.kind) << toUtf8(row.name);
        EXPECT_EQ(test::listText(kIdFavoritesList, index, 2), row.origin) << toUtf8(row.name);
        EXPECT_EQ(test::listText(kIdFavoritesList, index, 3), row.preview) << toUtf8(row.name);
    }

    // The category choices; the editor's box offers neither filter.
    const Names categories = listBoxItems(kIdCategoryList);
    // Two filters, the 未分類 entry and the two folders make five. This has to be an ASSERT: the
    // iterator arithmetic below relies on that size.
    ASSERT_EQ(categories.size(), 5u);
    EXPECT_EQ(categories.front(), u"すべて");
    EXPECT_EQ(categories[1], u"未分類");
    EXPECT_EQ(categories.back(), u"旧テンプレ（txt）");
    // The order of the two folders is left open, so the test accepts either. What lies between the
    // first two entries and the last is exactly two long, as long as the list it is compared with.
    EXPECT_TRUE(std::is_permutation(categories.begin() + 2, categories.end() - 1, Names{u"風景", u"people"}.begin()));
    EXPECT_EQ(listBoxItems(kIdCategoryCombo), categories);
    // Dropping the first and last entry leaves 未分類 and the two folders, the values a favorite can
    // really be filed under.
    EXPECT_EQ(listBoxItems(kIdFavoriteCategory), Names(categories.begin() + 1, categories.end() - 1));
    EXPECT_EQ(SendMessageW(control(kIdCategoryList), LB_GETCURSEL, 0, 0), 0);
}

TEST_F(FavoritesTab, SearchCategoryAndSortThroughTheControls) {
    show();
    // The search ignores case and looks into both texts: CAT is found in memo's prompt, HANDS in
    // memo2's negative.
    type(kIdSearch, u"CAT");
    EXPECT_EQ(rowNames(), Names{u"memo"});
    type(kIdSearch, u"HANDS");
    EXPECT_EQ(rowNames(), Names{u"memo2"});
    type(kIdSearch, u"");

    chooseCategory(u"旧テンプレ（txt）");
    EXPECT_EQ(rowNames(), (Names{u"old", u"older"}));
    EXPECT_EQ(test::listText(kIdFavoritesList, 0, 0), u"全文");
    // A txt keeps its CR LF in memory, and the preview replaces the LF alone, so the CR remains
    // before the space.
    EXPECT_EQ(test::listText(kIdFavoritesList, 0, 3), u"old template\r text");
    // The narrow layout's drop-down follows the choice.
    EXPECT_EQ(SendMessageW(control(kIdCategoryCombo), CB_GETCURSEL, 0, 0),
              SendMessageW(control(kIdCategoryList), LB_GETCURSEL, 0, 0));
    chooseCategory(u"未分類");
    // These are the favorites lying directly in the top folder; the old templates have their own
    // entry and are not listed here.
    EXPECT_EQ(rowNames(), (Names{u"broken", u"memo", u"memo2"}));
    chooseCategory(u"すべて");
    chooseSort(1);
    // Newest update first: memo2 is from June, beach from April and girl from March. The broken
    // file comes last.
    EXPECT_EQ(rowNames(), (Names{u"memo2", u"memo", u"beach", u"girl", u"broken"}));

    // Unsaved changes are not asked about for a filter change.
    clickRow(u"memo");
    type(kIdFavoritePrompt, u"edited");
    // memo is not in this category, so its row disappears while the editor goes on holding it with
    // the edit. Nothing is lost, which is why no question is needed.
    chooseCategory(u"people");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(rowNames(), Names{u"girl"});
    EXPECT_TRUE(page->hasUnsavedChanges);
    EXPECT_EQ(test::text(kIdFavoriteName), u"memo");
}

TEST_F(FavoritesTab, SelectionStaysOnTheEditedFavoriteThroughARescan) {
    show();
    clickRow(u"memo");
    EXPECT_EQ(test::text(kIdFavoriteName), u"memo");
    // This name sorts before memo and pushes it from row 3 to row 4. A selection remembered by
    // index would now point at girl, so the test catches anything that does not follow the
    // favorite itself.
    writeFavorite(u"aaa.json", test::storedFavorite(u"first by name", u""));
    writeFavorite(u"people/zzz.json", test::storedFavorite(u"last by name", u""));
    // The two files were written without the window's knowledge; this call makes it read the
    // folder again.
    refreshFavoritesList(*page, true);
    EXPECT_EQ(rowNames().front(), u"aaa");
    EXPECT_EQ(selectedName(), u"memo");
    EXPECT_EQ(tabCaption(), u"お気に入り（7）");
    // Filtered out, it has no row; back in, it is selected again.
    type(kIdSearch, u"last");
    EXPECT_EQ(selectedRow(), -1);
    type(kIdSearch, u"");
    EXPECT_EQ(selectedName(), u"memo");
}

TEST_F(FavoritesTab, AnEditShowsUnsavedAndRevertBringsTheStoredTextBack) {
    show();
    clickRow(u"memo");
    // A favorite just opened has nothing to save or to undo.
    EXPECT_FALSE(test::enabled(kIdFavoriteSave));
    EXPECT_FALSE(test::enabled(kIdFavoriteRevert));
    type(kIdFavoritePrompt, u"masterpiece, cat on a sofa!");
    EXPECT_TRUE(page->hasUnsavedChanges);
    EXPECT_EQ(test::text(kIdEditorStatus), u"● 未保存の変更");
    EXPECT_TRUE(test::enabled(kIdFavoriteSave));
    EXPECT_TRUE(test::enabled(kIdFavoriteRevert));
    // The count follows the box while typing: the stored 26 characters plus the exclamation mark.
    EXPECT_EQ(test::text(kIdFavoritePromptTitle), u"生成後 · Prompt 27字");

    command(kIdFavoriteRevert);
    EXPECT_EQ(test::text(kIdFavoritePrompt), u"masterpiece, cat on a sofa");
    EXPECT_EQ(test::text(kIdEditorStatus), u"");
    EXPECT_FALSE(test::enabled(kIdFavoriteSave));
    EXPECT_FALSE(test::enabled(kIdFavoriteRevert));
    EXPECT_FALSE(page->hasUnsavedChanges);
    // Emptying the negative disables its copy button.
    type(kIdFavoriteNegative, u"");
    // The button follows the box, not the file, which still holds the negative text.
    EXPECT_FALSE(test::enabled(kIdFavoriteCopyNegative));
    EXPECT_TRUE(test::enabled(kIdFavoriteCopyPrompt));
}

TEST_F(FavoritesTab, SavingIntoANewCategoryCreatesItsFolderAndListsIt) {
    show();
    clickRow(u"memo");
    // The category is typed, not chosen, because no folder of that name exists yet; saving has to
    // create it.
    typeCategory(u"新分類");
    type(kIdFavoritePrompt, u"line one\r\nline two");
    command(kIdFavoriteSave);
    EXPECT_TRUE(asked.empty());
    // Saving under another category moves the favorite: the new file appears and the old one goes.
    // Checking one of them alone would miss a leftover duplicate.
    EXPECT_FALSE(test::fileExists(favPath(u"memo.json")));
    ASSERT_TRUE(test::fileExists(favPath(u"新分類/memo.json")));
    const Favorite saved = readFavoriteFile(favPath(u"新分類/memo.json"));
    EXPECT_EQ(saved.prompt, u"line one\nline two");
    // The creation time has to survive the move, since this is the same favorite in a new place.
    EXPECT_EQ(saved.created, u"2024-01-01T00:00:00Z");
    EXPECT_EQ(test::text(kIdStatus), u"お気に入りを保存しました：memo");
    EXPECT_FALSE(page->hasUnsavedChanges);
    EXPECT_EQ(selectedName(), u"memo");
    const Names categories = listBoxItems(kIdCategoryList);
    EXPECT_NE(std::find(categories.begin(), categories.end(), u"新分類"), categories.end());

    // "未分類" in the box is the top level again.
    typeCategory(u"未分類");
    command(kIdFavoriteSave);
    EXPECT_TRUE(test::fileExists(favPath(u"memo.json")));
    EXPECT_FALSE(test::fileExists(favPath(u"新分類/memo.json")));
    // The folder stays after its last favorite has left it.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(wide(favPath(u"新分類")))));
}

TEST_F(FavoritesTab, RenamingOntoAnotherFavoriteAsksAndNoKeepsTheEdits) {
    show();
    // Both files are read beforehand, because a refused overwrite must change neither the source
    // nor the target.
    const std::string memoBefore = fileBytes(favPath(u"memo.json"));
    const std::string memo2Before = fileBytes(favPath(u"memo2.json"));
    clickRow(u"memo");
    type(kIdFavoriteName, u"memo2");
    // Sets the reply to the next question. What was asked is collected in asked, which keeps
    // growing through a test, so the sizes checked there are totals.
    answers = {IDNO};
    command(kIdFavoriteSave);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, u"「memo2」を上書きしますか？");
    EXPECT_EQ(asked[0].title, u"お気に入り");
    EXPECT_EQ(fileBytes(favPath(u"memo.json")), memoBefore);
    EXPECT_EQ(fileBytes(favPath(u"memo2.json")), memo2Before);
    // After No the editor still holds the new name, so the user can change it and save again.
    EXPECT_TRUE(page->hasUnsavedChanges);
    EXPECT_EQ(test::text(kIdFavoriteName), u"memo2");
    EXPECT_EQ(test::text(kIdEditorStatus), u"● 未保存の変更");

    answers = {IDYES};
    command(kIdFavoriteSave);
    // Yes lets memo take the place of memo2: the old file goes, the target now holds memo's
    // prompt, and five favorites become four.
    EXPECT_FALSE(test::fileExists(favPath(u"memo.json")));
    EXPECT_EQ(readFavoriteFile(favPath(u"memo2.json")).prompt, u"masterpiece, cat on a sofa");
    EXPECT_EQ(tabCaption(), u"お気に入り（4）");
}

TEST_F(FavoritesTab, ANameAgainstTheRuleIsReportedAndTheEditsStay) {
    show();
    clickRow(u"memo");
    // The slash would be a path separator, so the name rule has to refuse it before anything is
    // written.
    type(kIdFavoriteName, u"a/b");
    command(kIdFavoriteSave);
    // The refusal is recorded in asked like a question, and the same text goes to the status line.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, toWide(std::string_view(kInvalidNameMessage)));
    EXPECT_EQ(asked[0].title, u"Tarnwick");
    EXPECT_EQ(test::text(kIdStatus), toWide(std::string_view(kInvalidNameMessage)));
    EXPECT_EQ(test::text(kIdFavoriteName), u"a/b");
    EXPECT_TRUE(page->hasUnsavedChanges);
    EXPECT_TRUE(test::fileExists(favPath(u"memo.json")));
}

TEST_F(FavoritesTab, DuplicatingTwiceAsksBeforeReplacingTheFirstCopy) {
    show();
    clickRow(u"memo");
    type(kIdFavoritePrompt, u"edited before the copy");
    // The copy takes the edited text from the boxes, while memo.json keeps its stored prompt. The
    // editor then moves on to the copy, which is saved, so nothing counts as unsaved any more.
    command(kIdFavoriteDuplicate);
    ASSERT_TRUE(test::fileExists(favPath(u"memo のコピー.json")));
    EXPECT_EQ(readFavoriteFile(favPath(u"memo のコピー.json")).prompt, u"edited before the copy");
    EXPECT_EQ(readFavoriteFile(favPath(u"memo.json")).prompt, u"masterpiece, cat on a sofa");
    EXPECT_EQ(test::text(kIdFavoriteName), u"memo のコピー");
    EXPECT_EQ(selectedName(), u"memo のコピー");
    EXPECT_FALSE(page->hasUnsavedChanges);

    const std::string firstCopy = fileBytes(favPath(u"memo のコピー.json"));
    // The editor is clean here, so changing rows asks nothing, and the single question counted
    // below belongs to the second duplicate. That one gets the same name as the first and meets
    // its file.
    clickRow(u"memo");
    answers = {IDNO};
    command(kIdFavoriteDuplicate);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, u"「memo のコピー」を上書きしますか？");
    EXPECT_EQ(fileBytes(favPath(u"memo のコピー.json")), firstCopy);
    // After No the editor stays on the original and does not open the existing copy.
    EXPECT_EQ(test::text(kIdFavoriteName), u"memo");
}

TEST_F(FavoritesTab, DeleteAsksOnlyItsOwnQuestionAndEmptiesTheEditor) {
    show();
    clickRow(u"memo");
    // The edit is there to tempt the question about unsaved changes; deleting must not ask that
    // one as well.
    type(kIdFavoritePrompt, u"unsaved edit");
    answers = {IDNO};
    // The Delete key in the list is command 316.
    test::pressKey(VK_DELETE, false, false, false, control(kIdFavoritesList));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, u"「memo」をごみ箱へ移動しますか？");
    EXPECT_TRUE(test::fileExists(favPath(u"memo.json")));

    // Kept to recognise the file in the trash, where it may have been given a longer name.
    const std::string bytes = fileBytes(favPath(u"memo.json"));
    answers = {IDYES};
    command(kIdFavoriteDelete);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(test::fileExists(favPath(u"memo.json")));
    // Wine has no recycle bin of its own: the file went to the desktop's
    // trash, which ctest points into the build folder. Found there, it is
    // removed, so the trash does not grow from run to run.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME")) {
        namespace fs = std::filesystem;
        // The desktop trash keeps the file itself in "files" and a record of where it came from in
        // "info"; both have to go, or the record would be left without its file.
        const fs::path trash = fs::path(wide(test::hostPath(dataHome))) / "Trash";
        bool found = false;
        std::error_code ignored;
        // With an error code a missing folder gives an empty loop instead of an exception, and the
        // test then fails on found with a clear message.
        for (const auto& entry : fs::directory_iterator(trash / "files", ignored)) {
            // The beginning of the name allows for a suffix added on a clash, and the bytes make
            // sure that another memo.json in the trash is neither counted nor removed.
            if (!entry.path().filename().wstring().starts_with(L"memo.json") || test::readText(entry.path().u16string()) != bytes) continue;
            found = true;
            fs::remove(trash / "info" / (entry.path().filename().wstring() + L".trashinfo"), ignored);
            fs::remove(entry.path(), ignored);
        }
        EXPECT_TRUE(found) << "deleted for good instead of moved to the trash";
    }
    // With no favorite the editor shows a hint in the prompt box, so that box must be read-only,
    // or the hint could be edited like a text.
    EXPECT_FALSE(page->currentFavorite);
    EXPECT_FALSE(page->hasUnsavedChanges);
    EXPECT_EQ(test::text(kIdFavoriteName), u"");
    EXPECT_EQ(test::text(kIdFavoritePrompt), kEmptyEditorHint);
    EXPECT_EQ(test::text(kIdFavoritePromptTitle), u"Prompt");
    EXPECT_EQ(test::text(kIdStatus), u"ごみ箱へ移動しました。");
    EXPECT_EQ(rowOf(u"memo"), -1);
    // No neighbouring row is selected in place of the deleted one.
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_FALSE(test::enabled(kIdFavoriteDelete));
    EXPECT_TRUE(readOnly(kIdFavoritePrompt));
}

TEST_F(FavoritesTab, ImportingAnOldTemplateSavesACopyAndLeavesTheTxt) {
    show();
    chooseCategory(u"旧テンプレ（txt）");
    clickRow(u"old");
    EXPECT_TRUE(readOnly(kIdFavoriteName));
    EXPECT_TRUE(readOnly(kIdFavoritePrompt));
    EXPECT_FALSE(test::enabled(kIdFavoriteCategory));
    EXPECT_TRUE(test::visible(kIdFavoriteImport));
    // The four commands that need an editable favorite are hidden, not just disabled; the import
    // button is shown for a template.
    for (int id : {kIdFavoriteSave, kIdFavoriteRevert, kIdFavoriteDuplicate, kIdFavoriteDelete}) EXPECT_FALSE(test::visible(id)) << id;
    EXPECT_FALSE(test::visible(kIdFavoriteNegative));
    EXPECT_EQ(test::text(kIdFavoriteCopyPrompt), u"全文をコピー");
    EXPECT_TRUE(test::enabled(kIdFavoriteCopyPrompt));
    EXPECT_EQ(test::text(kIdFavoritePrompt), u"old template\r\ntext");
    // Typing is impossible, and a change notification changes nothing.
    command(kIdFavoritePrompt, EN_CHANGE);
    // A box can report a change without any typing, so the rule for unsaved edits must look at the
    // kind of favorite and not at the message alone.
    EXPECT_FALSE(page->hasUnsavedChanges);

    command(kIdFavoriteImport);
    ASSERT_TRUE(test::fileExists(favPath(u"old.json")));
    const Favorite imported = readFavoriteFile(favPath(u"old.json"));
    EXPECT_EQ(imported.kind, u"full");
    // The saved copy has LF line ends, while the txt checked below keeps its CR LF byte for byte.
    EXPECT_EQ(imported.text, u"old template\ntext");
    EXPECT_EQ(imported.originType, u"full");
    EXPECT_EQ(imported.originLabel, u"旧テンプレから取り込み");
    EXPECT_EQ(imported.originImage, u"");
    EXPECT_EQ(fileBytes(templatePath(u"old.txt")), "old template\r\ntext");
    EXPECT_EQ(test::text(kIdStatus), u"取り込みました。元のtxtは保持されています。");
    // The imported favorite has no category and would have no row under the old template filter,
    // so the filter goes back to すべて, where it can be selected.
    EXPECT_EQ(page->categoryFilter, u"すべて");
    EXPECT_EQ(SendMessageW(control(kIdCategoryList), LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(selectedName(), u"old");
    EXPECT_FALSE(readOnly(kIdFavoritePrompt));
    EXPECT_FALSE(test::visible(kIdFavoriteImport));
    EXPECT_TRUE(test::visible(kIdFavoriteSave));
}

TEST_F(FavoritesTab, AnUnreadableFileShowsItsMessageAndCannotBeEdited) {
    show();
    clickRow(u"broken");
    EXPECT_EQ(test::text(kIdEditorStatus), u"読めないファイル: " + std::u16string(kUnreadableJson));
    EXPECT_TRUE(readOnly(kIdFavoriteName));
    EXPECT_TRUE(readOnly(kIdFavoritePrompt));
    EXPECT_TRUE(readOnly(kIdFavoriteNegative));
    // Even the copy buttons are off, since no text could be read.
    for (int id : {kIdFavoriteCategory, kIdFavoriteCopyPrompt, kIdFavoriteCopyNegative, kIdFavoriteSave, kIdFavoriteRevert,
                   kIdFavoriteDuplicate, kIdFavoriteDelete}) {
        EXPECT_FALSE(test::enabled(id)) << id;
    }
    // Enter is another way to copy and must obey the same rule as the disabled button.
    test::pressKey(VK_RETURN, false, false, false, control(kIdFavoritesList));
    EXPECT_TRUE(copies.empty());
}

TEST_F(FavoritesTab, ChoosingAnotherRowAsksAboutUnsavedChanges) {
    show();
    clickRow(u"memo");
    type(kIdFavoritePrompt, u"first edit");

    // Three ways to leave an edited favorite are tried in turn. Cancel keeps both the row and the
    // editor on memo with its edit.
    answers = {IDCANCEL};
    clickRow(u"memo2");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, u"お気に入りに未保存の変更があります。保存しますか？");
    EXPECT_EQ(asked[0].title, u"お気に入り");
    // The mask cuts away icon and default button bits, so the check is about the set of buttons
    // alone.
    EXPECT_EQ(asked[0].flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(selectedName(), u"memo");
    EXPECT_EQ(test::text(kIdFavoritePrompt), u"first edit");
    EXPECT_TRUE(page->hasUnsavedChanges);

    // No drops the edit and moves on; the file keeps its stored prompt.
    answers = {IDNO};
    clickRow(u"memo2");
    EXPECT_EQ(test::text(kIdFavoriteName), u"memo2");
    EXPECT_FALSE(page->hasUnsavedChanges);
    EXPECT_EQ(readFavoriteFile(favPath(u"memo.json")).prompt, u"masterpiece, cat on a sofa");

    type(kIdFavoriteNegative, u"saved on the way");
    // Yes has to save into memo2.json before beach is opened, otherwise the boxes would already
    // hold the other favorite's texts.
    answers = {IDYES};
    clickRow(u"beach");
    EXPECT_EQ(readFavoriteFile(favPath(u"memo2.json")).negative, u"saved on the way");
    EXPECT_EQ(test::text(kIdFavoriteName), u"beach");
    EXPECT_EQ(selectedName(), u"beach");
    // One question for each of the three clicks; an extra one after the save or the discard would
    // show here.
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(FavoritesTab, ClosingWithUnsavedChangesAsksAndCancelOrAFailedSaveKeepsTheWindow) {
    show();
    clickRow(u"memo");
    // A reserved device name on Windows, so it can be typed but the save is bound to fail.
    type(kIdFavoriteName, u"con");
    answers = {IDCANCEL};
    SendMessageW(mainWindowHandle(), WM_CLOSE, 0, 0);
    ASSERT_NE(mainWindowHandle(), nullptr);
    EXPECT_EQ(asked.back().text, u"お気に入りに未保存の変更があります。保存しますか？");

    // Yes saves, and the name rule refuses: reported, and the window stays.
    answers = {IDYES};
    // The close asks first and reports the failed save afterwards, so the last entry in asked is
    // the name message.
    SendMessageW(mainWindowHandle(), WM_CLOSE, 0, 0);
    ASSERT_NE(mainWindowHandle(), nullptr);
    EXPECT_EQ(asked.back().text, toWide(std::string_view(kInvalidNameMessage)));
    EXPECT_TRUE(page->hasUnsavedChanges);

    answers = {IDNO};
    SendMessageW(mainWindowHandle(), WM_CLOSE, 0, 0);
    // The window goes away while messages are handled, so the test pumps them until the handle is
    // null instead of checking at once.
    EXPECT_TRUE(test::pumpUntil([] { return mainWindowHandle() == nullptr; }));
    EXPECT_TRUE(test::fileExists(favPath(u"memo.json")));
}

TEST_F(FavoritesTab, EnterCopiesThePromptOrTheNegativeOfAnEmptyPrompt) {
    show();
    HWND list = control(kIdFavoritesList);
    clickRow(u"memo");
    // Copying takes the unsaved text from the box and hands it on with LF instead of CR LF.
    type(kIdFavoritePrompt, u"as edited\r\nnot saved");
    test::pressKey(VK_RETURN, false, false, false, list);
    // Leaving memo with its edit raises the question about unsaved changes; No lets the test go on
    // to memo2.
    answers = {IDNO};
    clickRow(u"memo2");
    test::pressKey(VK_RETURN, false, false, false, list);
    clickRow(u"girl");
    test::pressKey(VK_RETURN, false, false, false, list);
    // Alt+N on a "full" favorite copies nothing.
    test::pressKey('N', false, false, true, list);
    // One copy for each Enter, which also proves that Alt+N added none.
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].text, u"as edited\nnot saved");
    EXPECT_EQ(copies[0].label, u"お気に入り「memo」 · Prompt");
    // The copy names the button of the text that was really taken, so the negative copied by Enter
    // below points at the negative's button and not at the prompt's.
    EXPECT_EQ(copies[0].feedbackControlId, kIdFavoriteCopyPrompt);
    EXPECT_EQ(copies[1].text, u"bad hands");
    EXPECT_EQ(copies[1].label, u"お気に入り「memo2」 · Negative");
    EXPECT_EQ(copies[1].feedbackControlId, kIdFavoriteCopyNegative);
    EXPECT_EQ(copies[2].text, u"1girl\nSteps: 20");
    EXPECT_EQ(copies[2].label, u"お気に入り「girl」 · 全文");
}

TEST_F(FavoritesTab, NewFavoriteStartsUnsavedInTheChosenCategoryAndWritesNothing) {
    show();
    chooseCategory(u"people");
    command(kIdNewFavorite);
    EXPECT_EQ(test::text(kIdFavoriteName), u"新しいお気に入り");
    EXPECT_EQ(test::text(kIdFavoriteCategory), u"people");
    EXPECT_EQ(GetFocus(), control(kIdFavoriteName));
    // A new favorite counts as unsaved from the start, since it exists nowhere but in the editor;
    // for the same reason it can be saved but not deleted.
    EXPECT_TRUE(page->hasUnsavedChanges);
    EXPECT_TRUE(test::enabled(kIdFavoriteSave));
    EXPECT_FALSE(test::enabled(kIdFavoriteDelete));
    EXPECT_EQ(test::text(kIdFavoriteCopyPrompt), u"Promptをコピー");
    EXPECT_FALSE(test::fileExists(favPath(u"people/新しいお気に入り.json")));

    // A second one asks about the first, which was never saved.
    answers = {IDNO};
    // This command also starts a new favorite, but puts the focus into the category box instead of
    // the name.
    command(kIdNewCategory);
    EXPECT_EQ(asked.size(), 1u);
    // The editable box hands its focus to the edit inside it.
    HWND focus = GetFocus();
    EXPECT_TRUE(focus == control(kIdFavoriteCategory) || GetParent(focus) == control(kIdFavoriteCategory));
    typeCategory(u"花");
    type(kIdFavoritePrompt, u"rose");
    command(kIdFavoriteSave);
    EXPECT_TRUE(test::fileExists(favPath(u"花/新しいお気に入り.json")));
    // Filed in another category than the one chosen: listed there.
    EXPECT_EQ(selectedRow(), -1);
    chooseCategory(u"花");
    // Once its category is listed, the open favorite is selected again without a click.
    EXPECT_EQ(selectedName(), u"新しいお気に入り");
}

TEST_F(FavoritesTab, TheCardsTakeTheColourOfTheOrigin) {
    show();
    // Collects the accent of each card in drawing data order, so one comparison checks the number
    // of cards as well as their colours.
    auto accents = [this] {
        std::vector<COLORREF> colours;
        for (const TextCard& card : state->textCards) colours.push_back(card.accent);
        return colours;
    };
    clickRow(u"memo");
    EXPECT_EQ(accents(), (std::vector<COLORREF>{RGB(31, 111, 209), RGB(31, 111, 209)}));
    clickRow(u"girl");  // a whole text: one card, the colour of any other origin
    EXPECT_EQ(accents(), std::vector<COLORREF>{RGB(95, 107, 122)});
    EXPECT_FALSE(test::visible(kIdFavoriteNegative));
}

// TrackPopupMenu runs its own loop; a timer of this thread looks at the menu
// from inside it and then chooses an item or cancels.
struct MenuProbe {
    // All of this is static because a timer procedure gets no pointer to an object. open() resets
    // seen and the tick count; choose is set by the test beforehand, and items keeps the last
    // menu's entries when no new menu appears.
    static inline std::vector<std::pair<std::u16string, bool>> items;  // label, enabled
    static inline int choose = 0;  // 1-based item to choose, 0 to cancel
    static inline bool seen = false;
    static inline UINT_PTR timer = 0;
    static inline int ticksSinceSeen = 0;
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        // The system class name of popup menu windows. Until such a window is visible, a tick does
        // nothing and the next one looks again.
        HWND menuWindow = FindWindowW(L"#32768", nullptr);
        if (!menuWindow || !IsWindowVisible(menuWindow)) return;
        if (seen) {
            // The keys were posted but the menu is still open: never hang the test.
            if (++ticksSinceSeen > 40) {
                ADD_FAILURE() << "the menu stayed open after the choice";
                EndMenu();
            }
            return;
        }
        seen = true;
        // The menu window hands out the menu it shows, which is how the probe reads entries
        // without knowing how the menu was built.
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        items.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t label[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), label, 64, MF_BYPOSITION);
            items.emplace_back(fromWide(label), !(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED));
        }
        // The entries have been read by now, so a test that wants to look without choosing can
        // close the menu.
        if (choose == 0) {
            EndMenu();
            return;
        }
        // Nothing is highlighted at first, so as many Down keys as the item's number lead to it:
        // choose = 1 posts one. They are posted, not sent, so that the menu's own loop takes them
        // after this tick has returned.
        for (int i = 0; i < choose; ++i) PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
    }
    // The timer has to run before the message is sent, because that call does not return while a
    // menu is open. If no menu appears it returns at once, and seen stays false.
    static void open(HWND main, HWND list, LPARAM point) {
        seen = false;
        ticksSinceSeen = 0;
        timer = SetTimer(nullptr, 0, 50, tick);
        SendMessageW(main, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), point);
        KillTimer(nullptr, timer);
    }
};

TEST_F(FavoritesTab, ContextMenuFromTheKeyboardAndTheMouse) {
    show();
    HWND list = control(kIdFavoritesList);
    clickRow(u"memo2");
    MenuProbe::choose = 0;
    // The position -1, -1 is how Windows reports a context menu asked for from the keyboard, so
    // the menu belongs to the selected row.
    MenuProbe::open(mainWindowHandle(), list, MAKELPARAM(-1, -1));
    ASSERT_TRUE(MenuProbe::seen);
    using Items = std::vector<std::pair<std::u16string, bool>>;
    // memo2 has no prompt: its copy item is greyed like its button.
    EXPECT_EQ(MenuProbe::items, (Items{{u"Promptをコピー", false}, {u"Negativeをコピー", true}}));

    // The mouse on another row opens that row first.
    RECT bounds{};
    // LVM_GETITEMRECT reads from this field which part of the row is wanted, then overwrites the
    // whole rectangle with the answer.
    bounds.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(rowOf(u"girl")), reinterpret_cast<LPARAM>(&bounds));
    // A point just inside the left edge, halfway down the row; the message carries screen
    // coordinates, hence the conversion.
    POINT at{bounds.left + 5, (bounds.top + bounds.bottom) / 2};
    ClientToScreen(list, &at);
    MenuProbe::choose = 1;
    MenuProbe::open(mainWindowHandle(), list, MAKELPARAM(at.x, at.y));
    ASSERT_TRUE(MenuProbe::seen);
    EXPECT_EQ(MenuProbe::items, (Items{{u"全文をコピー", true}}));
    EXPECT_EQ(test::text(kIdFavoriteName), u"girl");
    // The chosen item ran its command: the one copy recorded comes from this menu, as the first
    // was cancelled.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].label, u"お気に入り「girl」 · 全文");

    // Below the last row there is no row and no menu.
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(test::listRowCount(kIdFavoritesList) - 1),
                 reinterpret_cast<LPARAM>(&bounds));
    POINT below{bounds.left + 5, bounds.bottom + 40};
    ClientToScreen(list, &below);
    MenuProbe::open(mainWindowHandle(), list, MAKELPARAM(below.x, below.y));
    // open() cleared seen before the message, so false means that no menu came up this time.
    EXPECT_FALSE(MenuProbe::seen);
}

}  // namespace
}  // namespace viewer
