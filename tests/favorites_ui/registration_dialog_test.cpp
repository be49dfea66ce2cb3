// The registration dialog over the real main window: its candidates and
// previews, the name it proposes, its modal loop, and what it saves.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/image_info_view.h"
#include "app/main_layout.h"
#include "core/display_text.h"
#include "favorites/favorite_file.h"
#include "favorites_ui/registration_dialog.h"
#include "metadata/generation_text.h"
#include "tests/favorites_ui/favorites_ui_test_support.h"

namespace viewer {
namespace {

using Names = std::vector<std::u16string>;

// Drives the registration dialog from inside its own modal loop and checks what it shows, which
// files it writes and how it leaves the main window. A test puts an image's texts into the window
// state with showImage(), then hands a list of steps to DialogScript::run(), which sends the
// opening command and returns once the dialog is gone; saved files and the status text are checked
// after that. The numbers here are the ids by which the steps find the dialog's controls, and
// kParameters is the raw text behind the whole-text candidate.
constexpr int kOrigin = 1;
constexpr int kName = 10;
constexpr int kCategory = 11;
constexpr int kFromShown = 20;
constexpr int kFromSelection = 21;
constexpr int kFromFullText = 22;
constexpr int kPreview = 30;
constexpr int kRegister = 41;
constexpr int kCancel = 42;
constexpr char16_t kParameters[] = u"masterpiece, cat, <lora:fluffy:0.8>\nNegative prompt: lowres\nSteps: 20, Seed: 1";

// The dialog runs its own loop inside command 138. A timer of this thread
// runs one step per tick inside that loop, with the dialog as it is then.
struct DialogScript {
    using Step = std::function<void(HWND dialog)>;
    // Static because a thread timer's callback gets no context pointer. All tests share these
    // three, so run() resets them, and only one script can run at a time.
    static inline std::vector<Step> steps;
    static inline std::size_t next = 0;
    static inline int idleTicks = 0;
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        HWND dialog = FindWindowW(kRegistrationClass, nullptr);
        // A tick that finds no visible dialog uses up no step, so the first step sees the dialog
        // already shown.
        if (!dialog || !IsWindowVisible(dialog)) return;
        if (next < steps.size()) {
            // The index moves on before the step is called: if the step pumps messages and another
            // tick arrives, that tick takes the next step instead of repeating this one. A step
            // left early by a failed ASSERT counts as run.
            steps[next++](dialog);
            return;
        }
        // Every step ran and the dialog is still open: do not hang the test.
        if (++idleTicks > 40) {
            ADD_FAILURE() << "the dialog stayed open after the last step";
            DestroyWindow(dialog);
        }
    }
    // Opens the dialog by its command; returns when the dialog is gone.
    static void run(std::vector<Step> script) {
        steps = std::move(script);
        next = 0;
        idleTicks = 0;
        // Without a window the timer belongs to the thread, so whichever loop dispatches its
        // messages calls tick, the dialog's own loop included. The id passed in is ignored;
        // KillTimer needs the returned one.
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, tick);
        // Blocks for as long as the dialog is open. If the command opens none, it returns with
        // next still 0.
        SendMessageW(mainWindowHandle(), WM_COMMAND, MAKEWPARAM(138, BN_CLICKED), 0);
        KillTimer(nullptr, timer);
    }
    static bool allRan() { return next == steps.size(); }
};

HWND item(HWND dialog, int id) {
    return GetDlgItem(dialog, id);
}
std::u16string itemText(HWND dialog, int id) {
    return windowText(item(dialog, id));
}
// The button notifies its parent before BM_CLICK returns, so the effects of a click, a question
// asked included, can be checked on the next line.
void click(HWND dialog, int id) {
    SendMessageW(item(dialog, id), BM_CLICK, 0, 0);
}
// A single-line edit reports WM_SETTEXT to its parent by itself, so no notification is sent here,
// unlike in the two category helpers below.
void typeName(HWND dialog, const std::u16string& name) {
    SetWindowTextW(item(dialog, kName), wide(name));
}
void chooseDialogCategory(HWND dialog, const std::u16string& category) {
    HWND box = item(dialog, kCategory);
    const LRESULT index = SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide(category)));
    // A failure leaves only this helper; the step that called it carries on with the old category.
    ASSERT_GE(index, 0) << toUtf8(category);
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kCategory, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}
void typeDialogCategory(HWND dialog, const std::u16string& category) {
    HWND box = item(dialog, kCategory);
    SetWindowTextW(box, wide(category));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kCategory, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(box));
}
// The result uses RECT only as four numbers: right and bottom hold width and height. A control
// from x 64 to x 536 comes back with left 64 and right 472.
RECT clientRect(HWND dialog, int id) {
    RECT rect{};
    GetWindowRect(item(dialog, id), &rect);
    // The count of 2 converts the rectangle as two points, its top left and bottom right corners,
    // from screen to client coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};  // x, y, width, height
}

// Starts each test with three stored favorites. The top-level cat.json takes the very name that
// the sample prompt suggests, while 風景 holds no "cat", so the proposed name depends on the
// category.
class RegistrationDialog : public test::FavoritesWindowTest {
protected:
    void SetUp() override {
        FavoritesWindowTest::SetUp();
        writeFavorite(u"cat.json", test::storedFavorite(u"cat", u""));
        writeFavorite(u"風景/beach.json", test::storedFavorite(u"sea", u""));
        writeFavorite(u"風景/peak.json", test::storedFavorite(u"mountain", u""));
        start();
    }
    // An image whose generated prompt is "masterpiece, cat, <lora…>", with a
    // template source beside it.
    void showImage(bool paired = false) {
        state->currentImagePath = u"C:\\img\\cat.png";
        state->currentMetadata.texts = {{u"parameters", kParameters}};
        // Worked out from the texts assigned just above, so it has to follow them.
        state->currentMetadata.info = selectGenerationInfo(state->currentMetadata);
        state->promptSources = {{u"生成後", u"masterpiece, cat, <lora:fluffy:0.8>", u"lowres", u"generated"},
                                {u"元入力 抽選前", u"masterpiece, {cat|dog}", u"lowres, text", u"template"}};
        // Source 1 is the template and source 0 the generated pair; the paired view shows the
        // template as the selected one.
        state->selectedSource = paired ? 1 : 0;
        // The dialog does not open while an image is loading.
        state->isLoading = false;
        state->settings.paired = paired;
        // Must come last: the controls take their texts from the state filled in above. No image
        // file is read here, so the path need not exist.
        refreshImageInfo(*state);
    }
    void selectIn(int boxId, int start, int end) {
        HWND box = control(boxId);
        SetFocus(box);
        // SetFocus makes the box notify its parent only when the focus really changes, so the
        // notification is also sent by hand. The window has to know which box had the focus last,
        // as the dialog takes the selection from there.
        SendMessageW(mainWindowHandle(), WM_COMMAND, MAKEWPARAM(boxId, EN_SETFOCUS), reinterpret_cast<LPARAM>(box));
        SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(start), end);
    }
    std::vector<std::u16string> favFiles() const {
        std::vector<std::u16string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(wide(dir.file(u"fav"))))) {
            if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(std::filesystem::path(wide(dir.file(u"fav")))).generic_u16string());
        }
        // Directory iteration has no fixed order; sorting makes the result comparable with
        // kStartFiles, which is written in sorted order.
        std::sort(files.begin(), files.end());
        return files;
    }
    const Names kStartFiles{u"cat.json", u"風景/beach.json", u"風景/peak.json"};
};

TEST_F(RegistrationDialog, OpensModalWithThreeCandidatesAndTheirPreviews) {
    showImage();
    const std::u16string status = test::text(112);
    RECT mainRect{};
    GetWindowRect(mainWindowHandle(), &mainRect);
    // Capturing locals by reference is fine in these steps, because run() returns only after the
    // dialog has closed.
    DialogScript::run({
        [&](HWND dialog) {
            EXPECT_EQ(windowText(dialog), u"☆ お気に入りへ登録");
            EXPECT_EQ(GetWindow(dialog, GW_OWNER), mainWindowHandle());
            EXPECT_FALSE(IsWindowEnabled(mainWindowHandle()));
            EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
            RECT rect{};
            GetWindowRect(dialog, &rect);
            EXPECT_EQ(rect.left, mainRect.left + 40);
            EXPECT_EQ(rect.top, mainRect.top + 40);
            // The size is that of the whole window, frame included, at 96 dpi; the DPI test below
            // uses one and a half times these numbers.
            EXPECT_EQ(rect.right - rect.left, 568);
            EXPECT_EQ(rect.bottom - rect.top, 492);
            const RECT name = clientRect(dialog, kName);
            EXPECT_EQ((std::vector<LONG>{name.left, name.top, name.right, name.bottom}), (std::vector<LONG>{64, 45, 472, 28}));
            const RECT preview = clientRect(dialog, kPreview);
            EXPECT_EQ((std::vector<LONG>{preview.left, preview.top, preview.right, preview.bottom}),
                      (std::vector<LONG>{16, 228, 520, 160}));

            // No selection anywhere: the pair shown, and the second choice greyed.
            EXPECT_FALSE(IsWindowEnabled(item(dialog, kFromSelection)));
            EXPECT_EQ(IsDlgButtonChecked(dialog, kFromShown), BST_CHECKED);
            EXPECT_EQ(itemText(dialog, kOrigin), u"生成後");
            // The preview keeps the quality and LoRA tags that the proposed name leaves out.
            EXPECT_EQ(itemText(dialog, kPreview), u"masterpiece, cat, <lora:fluffy:0.8>\r\n\r\nNegative:\r\nlowres");
            // "cat" is taken at the top level.
            EXPECT_EQ(itemText(dialog, kName), u"cat (2)");
            EXPECT_EQ(itemText(dialog, kCategory), u"未分類");
            HWND focus = GetFocus();
            EXPECT_EQ(focus, item(dialog, kName));
            // Starting from 1 and 0, both checks would fail if the message wrote nothing. 7 is the
            // length of "cat (2)": the whole name is selected, so typing replaces it.
            DWORD start = 1, end = 0;
            SendMessageW(item(dialog, kName), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(end, 7u);

            click(dialog, kFromFullText);
            EXPECT_EQ(itemText(dialog, kOrigin), u"生成情報全文");
            EXPECT_EQ(itemText(dialog, kPreview), toDisplayText(kParameters));
            click(dialog, kFromShown);
            EXPECT_EQ(itemText(dialog, kOrigin), u"生成後");
        },
        [](HWND dialog) { click(dialog, kCancel); },
    });
    EXPECT_TRUE(DialogScript::allRan());
    EXPECT_EQ(FindWindowW(kRegistrationClass, nullptr), nullptr);
    EXPECT_TRUE(IsWindowEnabled(mainWindowHandle()));
    // The owner has to be enabled again before the dialog is destroyed, or Windows would activate
    // some other window; this check depends on that order.
    EXPECT_EQ(GetActiveWindow(), mainWindowHandle());
    EXPECT_EQ(favFiles(), kStartFiles);
    EXPECT_EQ(test::text(112), status);
}

TEST_F(RegistrationDialog, TheSelectionComesFromTheBoxThatHadTheFocus) {
    showImage();
    // "masterpiece" takes units 0 to 10, the comma 11 and the space 12, so "cat" starts at 13; the
    // end, 16, is exclusive.
    selectIn(108, 13, 16);  // "cat"
    DialogScript::run({
        [](HWND dialog) {
            EXPECT_TRUE(IsWindowEnabled(item(dialog, kFromSelection)));
            EXPECT_EQ(IsDlgButtonChecked(dialog, kFromSelection), BST_CHECKED);
            // A selection fills only the half it came from. This one is from the prompt box, so
            // the negative stays empty.
            EXPECT_EQ(itemText(dialog, kPreview), u"cat\r\n\r\nNegative:\r\n");
            EXPECT_EQ(itemText(dialog, kOrigin), u"生成後");
            typeName(dialog, u"from selection");
            click(dialog, kRegister);
        },
    });
    ASSERT_TRUE(test::fileExists(favPath(u"from selection.json")));
    const Favorite saved = readFavoriteFile(favPath(u"from selection.json"));
    EXPECT_EQ(saved.prompt, u"cat");
    EXPECT_EQ(saved.negative, u"");
    EXPECT_EQ(saved.originType, u"generated");
    EXPECT_EQ(saved.originImage, u"C:\\img\\cat.png");
    EXPECT_EQ(test::text(112), u"☆ 登録しました：from selection");

    // In the paired view the template is shown and the generated pair beside
    // it; a selection in the generated negative is labelled "生成後".
    showImage(true);
    ASSERT_TRUE(IsWindowVisible(control(120))) << "the paired view shows the generated pair";
    selectIn(120, 0, 6);  // "lowres"
    DialogScript::run({
        [](HWND dialog) {
            EXPECT_EQ(IsDlgButtonChecked(dialog, kFromSelection), BST_CHECKED);
            EXPECT_EQ(itemText(dialog, kOrigin), u"生成後");
            // The other way round: the text was selected in a negative box, so the prompt half is
            // empty.
            EXPECT_EQ(itemText(dialog, kPreview), u"\r\n\r\nNegative:\r\nlowres");
            click(dialog, kFromShown);
            // The choice of the shown pair goes back to the selected source, the template, not to
            // the pair that held the selection.
            EXPECT_EQ(itemText(dialog, kOrigin), u"元入力 抽選前");
            click(dialog, kCancel);
        },
    });
    EXPECT_TRUE(DialogScript::allRan());
}

TEST_F(RegistrationDialog, TheProposalStaysUniqueInTheChosenCategoryUntilTheNameIsEdited) {
    // Once the library has been scanned, its categories are offered.
    selectTab(*state, kFavoritesTab);
    // The visit alone has filled the library; in the test that never shows that tab,
    // libraryEntries stays empty.
    selectTab(*state, kInfoTab);
    showImage();
    DialogScript::run({
        [](HWND dialog) {
            HWND box = item(dialog, kCategory);
            Names choices;
            for (LRESULT i = 0; i < SendMessageW(box, CB_GETCOUNT, 0, 0); ++i) {
                wchar_t text[128] = {};
                SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                choices.push_back(fromWide(text));
            }
            EXPECT_EQ(choices, (Names{u"未分類", u"風景"}));
            // The suggestion drops "masterpiece" and the LoRA tag and leaves "cat". The top level
            // has a cat.json, so it becomes "cat (2)"; 風景 holds only beach and peak, and 新しい分類 has
            // no files yet, so both get plain "cat".
            EXPECT_EQ(itemText(dialog, kName), u"cat (2)");
            chooseDialogCategory(dialog, u"風景");
            EXPECT_EQ(itemText(dialog, kName), u"cat");
            chooseDialogCategory(dialog, u"未分類");
            EXPECT_EQ(itemText(dialog, kName), u"cat (2)");
            typeDialogCategory(dialog, u"新しい分類");
            EXPECT_EQ(itemText(dialog, kName), u"cat");
            // A category being typed that is no folder name yet changes nothing.
            typeDialogCategory(dialog, u"a/b");
            EXPECT_EQ(itemText(dialog, kName), u"cat");
            // From here on the name is the user's, and a change of category must leave it alone.
            typeName(dialog, u"mine");
            chooseDialogCategory(dialog, u"風景");
            EXPECT_EQ(itemText(dialog, kName), u"mine");
            click(dialog, kRegister);
        },
    });
    EXPECT_TRUE(test::fileExists(favPath(u"風景/mine.json")));
    EXPECT_EQ(test::text(112), u"☆ 登録しました：mine");
    // The loaded list was read again.
    const auto& entries = page->libraryEntries;
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Favorite& f) { return f.name == u"mine"; }));
}

TEST_F(RegistrationDialog, EscapeTheCloseButtonAndCancelSaveNothing) {
    showImage();
    // Posted, so that the key passes through the dialog's message loop, where Escape is turned
    // into a cancel; sent directly, it would reach only the edit control. Each way out closes the
    // dialog and so needs a run of its own.
    DialogScript::run({[](HWND dialog) { PostMessageW(item(dialog, kName), WM_KEYDOWN, VK_ESCAPE, 0); }});
    EXPECT_EQ(FindWindowW(kRegistrationClass, nullptr), nullptr);
    EXPECT_TRUE(IsWindowEnabled(mainWindowHandle()));
    DialogScript::run({[](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }});
    DialogScript::run({[](HWND dialog) {
        typeName(dialog, u"never");
        // Uses the standard IDCANCEL, not the button's own id 42; the dialog has to close on
        // either.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_TRUE(DialogScript::allRan());
    EXPECT_EQ(FindWindowW(kRegistrationClass, nullptr), nullptr);
    EXPECT_EQ(favFiles(), kStartFiles);
    EXPECT_TRUE(IsWindowEnabled(mainWindowHandle()));
    EXPECT_EQ(GetActiveWindow(), mainWindowHandle());
    EXPECT_TRUE(page->libraryEntries.empty()) << "the tab was never shown, so nothing was scanned";
}

TEST_F(RegistrationDialog, AFailedSaveOrADeclinedOverwriteKeepsTheDialogAndItsInput) {
    showImage();
    // Kept to show that a declined overwrite leaves the file's bytes as they were.
    const std::string catBefore = test::readText(favPath(u"cat.json"));
    DialogScript::run({
        [this](HWND dialog) {
            // "con" is a reserved device name in Windows and cannot be used as a file name. No
            // answer is queued for the message that follows.
            typeName(dialog, u"con");
            click(dialog, kRegister);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].text, toWide(std::string_view(kInvalidNameMessage)));
            EXPECT_EQ(asked[0].title, u"Tarnwick");
        },
        [this](HWND dialog) {
            EXPECT_EQ(itemText(dialog, kName), u"con");
            typeName(dialog, u"cat");
            answers = {IDNO};
            click(dialog, kRegister);
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[1].text, u"「cat」を上書きしますか？");
        },
        [](HWND dialog) {
            EXPECT_EQ(itemText(dialog, kName), u"cat");
            // Enter in the name box is "登録" too; the question comes again.
            PostMessageW(item(dialog, kName), WM_KEYDOWN, VK_RETURN, 0);
        },
        [this](HWND dialog) {
            // The Enter of the step before was posted, so its question came only after that step
            // had returned. With the answers used up, the handler said IDNO and the dialog stayed
            // open.
            ASSERT_EQ(asked.size(), 3u);
            EXPECT_EQ(asked[2].text, u"「cat」を上書きしますか？");
            click(dialog, kCancel);
        },
    });
    EXPECT_TRUE(DialogScript::allRan());
    EXPECT_EQ(test::readText(favPath(u"cat.json")), catBefore);
    EXPECT_EQ(favFiles(), kStartFiles);
}

TEST_F(RegistrationDialog, TheWholeTextIsSavedAsAFullFavoriteAtTheTopLevel) {
    showImage();
    DialogScript::run({[](HWND dialog) {
        click(dialog, kFromFullText);
        typeName(dialog, u"whole");
        // 未分類 is the display name of the top level, so the file must land directly in fav and not
        // in a folder of that name.
        typeDialogCategory(dialog, u"未分類");
        click(dialog, kRegister);
    }});
    ASSERT_TRUE(test::fileExists(favPath(u"whole.json")));
    const Favorite saved = readFavoriteFile(favPath(u"whole.json"));
    EXPECT_EQ(saved.kind, u"full");
    // The saved text keeps the line feeds of the raw text; CR LF belongs to the preview only.
    EXPECT_EQ(saved.text, kParameters);
    EXPECT_EQ(saved.originType, u"full");
    EXPECT_EQ(saved.originLabel, u"生成情報全文");
    EXPECT_EQ(saved.originImage, u"C:\\img\\cat.png");
}

TEST_F(RegistrationDialog, ADpiChangeScalesEveryControlAndTheFont) {
    showImage();
    DialogScript::run({[](HWND dialog) {
        // 852 by 738 is the 96 dpi size of 568 by 492 times 144/96.
        RECT suggested{100, 100, 100 + 852, 100 + 738};
        SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        const RECT name = clientRect(dialog, kName);
        // MulDiv rounds to the nearest whole number: the y of 45 becomes 67.5 and so 68.
        EXPECT_EQ((std::vector<LONG>{name.left, name.top, name.right, name.bottom}),
                  (std::vector<LONG>{MulDiv(64, 144, 96), MulDiv(45, 144, 96), MulDiv(472, 144, 96), MulDiv(28, 144, 96)}));
        RECT window{};
        GetWindowRect(dialog, &window);
        EXPECT_EQ(window.left, 100);
        EXPECT_EQ(window.right - window.left, 852);
        for (int id : {kOrigin, kName, kPreview, kRegister}) {
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(item(dialog, id), WM_GETFONT, 0, 0)), sizeof font, &font);
            EXPECT_EQ(font.lfHeight, -21) << id;
        }
        click(dialog, kCancel);
    }});
    EXPECT_TRUE(DialogScript::allRan());
}

TEST_F(RegistrationDialog, NothingOpensWithoutAPromptSourceOrWhileLoading) {
    // No image has been set up, so there is no prompt source. The step is there to close a dialog
    // that opens after all: the test then fails on next instead of hanging.
    DialogScript::run({[](HWND dialog) { click(dialog, kCancel); }});
    EXPECT_EQ(DialogScript::next, 0u) << "a dialog opened without an image";
    showImage();
    // Set after showImage(), which clears the flag; otherwise the image is complete, so loading is
    // the one thing that keeps the dialog away.
    state->isLoading = true;
    DialogScript::run({[](HWND dialog) { click(dialog, kCancel); }});
    EXPECT_EQ(DialogScript::next, 0u) << "a dialog opened while loading";
    EXPECT_TRUE(IsWindowEnabled(mainWindowHandle()));
}

}  // namespace
}  // namespace viewer
