// The compare window with the real main window: opened by Ctrl+M and command
// 406 with the shown image as A, its previews, captions and sections, the
// colours, copying, Tab, Esc, a click that opens an image, several windows.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <filesystem>

#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_window.h"
#include "app/open_image.h"
#include "archive/archive_db.h"
#include "archive/indexer.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "archive_ui/thumbnail_grid.h"
#include "compare_ui/compare_window.h"
#include "core/clipboard.h"
#include "core/text.h"
#include "core/ui_hooks.h"
#include "core/win_text.h"
#include "imaging/canvas_window.h"
#include "testing/fixture_writers.h"
#include "testing/harness.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;

// The whole parameters text goes into one iTXt chunk keyed "parameters", so a caller decides the
// prompt, the negative prompt and the settings line alike. The captions checked below rely on such
// an image being taken as one from Stable Diffusion WebUI.
fixtures::Bytes webuiPng(const std::string& parameters) {
    return fixtures::pngWithChunks({fixtures::iTXt("parameters", parameters)});
}

// The rich edit's text with its paragraph breaks back as line feeds.
std::u16string lfText(HWND edit) {
    // A "\r\n" pair and a lone "\r" each become one "\n", so "a\r\nb\rc" gives "a\nb\nc". One
    // character per break also makes an offset in this text a character position in the rich edit,
    // which counts a paragraph break as one; colourAt depends on that.
    std::u16string out;
    const std::u16string text = windowText(edit);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out.push_back(u'\n');
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Collects this thread's top-level windows afresh at each call, owned ones included. The result is
// a copy, so TearDown can destroy the windows while it walks the list. Tests must not read an
// opening order into the indices.
std::vector<HWND> compareWindows() {
    std::vector<HWND> found;
    // The callback has to be a plain function pointer, so the lambda captures nothing and the
    // vector travels through the LPARAM. Returning TRUE keeps the enumeration going past a match.
    EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM list) {
        if (isCompareWindow(w)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Reads the colour by selecting the single character at the position and asking for the
// selection's format, so the control's previous selection is lost. The position must come from
// text that was really found.
COLORREF colourAt(HWND edit, LONG position) {
    CHARRANGE range{position, position + 1};
    SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format{};
    // The control tells CHARFORMAT2W from the older, shorter structure by cbSize, so it must be
    // set before the message is sent.
    format.cbSize = sizeof format;
    SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format.crTextColor;
}

// A and B differ in one tag each, in the weight of "smile" and in the seed; the tag "1girl", the
// negative prompt, Steps and Sampler agree. kExpected follows from exactly these differences, so
// the three constants must be changed together.
constexpr char kParametersA[] = "1girl, (smile:1.2), blue sky\nNegative prompt: lowres\nSteps: 20, Seed: 1, Sampler: Euler a";
constexpr char kParametersB[] = "1girl, ((smile)), night\nNegative prompt: lowres\nSteps: 20, Seed: 2, Sampler: Euler a";
// B's "((smile))" weighs 1.1 × 1.1 = 1.21 against A's written 1.2, hence a changed line and not a
// removed and an added one. The shared "1girl" is not listed, the equal negative prompts give the
// no-difference line, and the two equal settings, Steps and Sampler, are only counted.
constexpr char16_t kExpected[] =
    u"Prompt\n- blue sky\n+ night\n~ smile: 1.2 → 1.21\nNegative\n差分なし\n設定\n~ Seed: 1 → 2\n同じ設定 2 件\n";

class CompareWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        pathA_ = dir_.write("a.png", webuiPng(kParametersA)).u16string();
        pathB_ = dir_.write("b.png", webuiPng(kParametersB)).u16string();
        window_ = test::startMainWindow(dir_);
        ASSERT_NE(window_, nullptr);
        state_ = mainWindowStateOf(window_);
        // Stands in for the file dialog, which would otherwise wait for a user. An open request is
        // answered with chosen_, other kinds with an empty path, which counts as cancelled;
        // dialogs_ counts every request of either sort.
        setChooseFileHandler([this](FileDialogKind kind, const std::u16string&) {
            ++dialogs_;
            return kind == FileDialogKind::Open ? chosen_ : std::u16string();
        });
    }
    void TearDown() override {
        // The handler holds the fixture's this pointer, so it is taken out before the fixture goes
        // away.
        setChooseFileHandler({});
        for (HWND w : compareWindows()) DestroyWindow(w);
        if (HWND archive = openArchiveWindow()) DestroyWindow(archive);
        EXPECT_TRUE(test::closeMainWindow());
    }
    // Loading ends only while messages are pumped, so this waits for both the new path and the end
    // of loading. The ASSERT leaves only this helper: a test goes on after a failed show.
    void show(const std::u16string& path) {
        openImage(*state_, path);
        ASSERT_TRUE(test::pumpUntil([&] { return state_->currentImagePath == path && !state_->isLoading; }));
    }

    test::TempDir dir_;
    HWND window_ = nullptr;
    MainWindowState* state_ = nullptr;
    std::u16string pathA_, pathB_, chosen_;
    int dialogs_ = 0;
};

TEST_F(CompareWindowTest, CtrlMComparesTheShownImageWithTheChosenOne) {
    // No image shown: nothing is asked and nothing opens.
    SetFocus(window_);
    test::pressKey('M', true, false, false, window_);
    // There is no event to wait for when nothing should happen, so the key gets a fixed time to
    // have an effect.
    test::pumpFor(50ms);
    EXPECT_EQ(dialogs_, 0);
    EXPECT_TRUE(compareWindows().empty());

    show(pathA_);
    chosen_ = pathB_;
    SetFocus(window_);
    test::pressKey('M', true, false, false, window_);
    ASSERT_TRUE(test::pumpUntil([&] { return compareWindows().size() == 1; }));
    EXPECT_EQ(dialogs_, 1);
    const HWND compare = compareWindows()[0];
    EXPECT_EQ(GetWindow(compare, GW_OWNER), window_);
    EXPECT_EQ(windowText(compare), u"比較");
    EXPECT_EQ(windowText(GetDlgItem(compare, kIdCompareCaptionA)), u"a.png  —  Stable Diffusion WebUI");
    EXPECT_EQ(windowText(GetDlgItem(compare, kIdCompareCaptionB)), u"b.png  —  Stable Diffusion WebUI");
    EXPECT_EQ(windowText(GetDlgItem(compare, kIdCompareCopy)), u"差分をコピー");
    CanvasSnapshot preview;
    ASSERT_TRUE(canvasSnapshot(GetDlgItem(compare, kIdComparePreviewA), preview));
    // The pointer is tested before the width is read, so a missing preview fails the check instead
    // of crashing the test. The fixture's PNG is one pixel wide.
    EXPECT_TRUE(preview.image && preview.image->width == 1) << "A's preview is shown";
    ASSERT_TRUE(canvasSnapshot(GetDlgItem(compare, kIdComparePreviewB), preview));
    EXPECT_TRUE(preview.image != nullptr);

    // The sections, exactly as tarnwick-info --diff prints them, in colour.
    const HWND diff = GetDlgItem(compare, kIdCompareDiff);
    EXPECT_EQ(toUtf8(lfText(diff)), toUtf8(kExpected));
    const std::u16string flat = lfText(diff);
    EXPECT_EQ(colourAt(diff, static_cast<LONG>(flat.find(u"- blue sky"))), RGB(0xB0, 0x1C, 0x2E));
    EXPECT_EQ(colourAt(diff, static_cast<LONG>(flat.find(u"+ night"))), RGB(0x13, 0x7A, 0x2F));
    EXPECT_EQ(colourAt(diff, static_cast<LONG>(flat.find(u"~ Seed"))), RGB(0x1F, 0x4E, 0xA8));
    EXPECT_NE(GetWindowLongW(diff, GWL_STYLE) & ES_READONLY, 0);

    // "差分をコピー": the plain text with Windows line ends, and the copy feedback.
    SendMessageW(GetDlgItem(compare, kIdCompareCopy), BM_CLICK, 0, 0);
    std::u16string crlf;
    // Only line feeds gain a "\r" before them, so "Prompt\n" becomes "Prompt\r\n" and the
    // clipboard text can be compared exactly.
    for (char16_t c : std::u16string(kExpected)) {
        if (c == u'\n') crlf.push_back(u'\r');
        crlf.push_back(c);
    }
    EXPECT_EQ(toUtf8(test::clipboardText()), toUtf8(crlf));
    EXPECT_EQ(windowText(GetDlgItem(compare, kIdCompareCopy)), kCopiedLabel);
    // The label goes back to its first text by itself, and only while messages are pumped; five
    // seconds is the limit, not the expected delay.
    EXPECT_TRUE(test::pumpUntil([&] { return windowText(GetDlgItem(compare, kIdCompareCopy)) == u"差分をコピー"; }, 5s));

    // Tab leaves the read-only text for the button, and goes round to A's preview.
    SetFocus(diff);
    test::pressKey(VK_TAB, false, false, false, diff);
    EXPECT_EQ(GetFocus(), GetDlgItem(compare, kIdCompareCopy));
    test::pressKey(VK_TAB, false, false, false, GetFocus());
    EXPECT_EQ(GetFocus(), GetDlgItem(compare, kIdComparePreviewA));

    // Esc closes the compare window and only it.
    test::pressKey(VK_ESCAPE, false, false, false, GetFocus());
    EXPECT_TRUE(test::pumpUntil([&] { return compareWindows().empty(); }));
    EXPECT_TRUE(IsWindow(window_));
}

TEST_F(CompareWindowTest, Command406OpensOneWindowEachAndAPreviewClickOpensItsImage) {
    show(pathA_);
    chosen_ = pathB_;
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdCompare, 0), 0);
    // The command is sent, not posted, and the dialog is answered at once, so both windows exist
    // when these calls return and no pumping is needed.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdCompare, 0), 0);
    ASSERT_EQ(compareWindows().size(), 2u) << "more than one may be open";
    RECT first{}, second{};
    GetWindowRect(compareWindows()[0], &first);
    GetWindowRect(compareWindows()[1], &second);
    EXPECT_NE(first.left, second.left) << "the second does not cover the first";
    EXPECT_EQ(first.right - first.left, second.right - second.left) << "both open at the first size";

    // A cancelled dialog opens nothing.
    chosen_.clear();
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdCompare, 0), 0);
    EXPECT_EQ(compareWindows().size(), 2u);

    // Either window will do here, since both compare the same A and B.
    const HWND compare = compareWindows()[0];
    // At 150 % the layout is the same in DIP, and the text keeps its colours.
    RECT outer{};
    GetWindowRect(compare, &outer);
    // 144 DPI is 3/2 of 96, so the suggested rectangle grows by the same factor. The message is
    // sent by hand, which needs no monitor at that scale.
    RECT suggested{outer.left, outer.top, outer.left + (outer.right - outer.left) * 3 / 2,
                   outer.top + (outer.bottom - outer.top) * 3 / 2};
    SendMessageW(compare, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT button{};
    GetWindowRect(GetDlgItem(compare, kIdCompareCopy), &button);
    // In DIP the button is 150 by 30, so at 144 DPI it must measure 225 by 45 pixels.
    EXPECT_EQ(button.right - button.left, MulDiv(150, 144, 96));
    EXPECT_EQ(button.bottom - button.top, MulDiv(30, 144, 96));
    const HWND diff = GetDlgItem(compare, kIdCompareDiff);
    EXPECT_EQ(colourAt(diff, static_cast<LONG>(lfText(diff).find(u"+ night"))), RGB(0x13, 0x7A, 0x2F));

    HWND previewB = GetDlgItem(compare, kIdComparePreviewB);
    RECT client{};
    GetClientRect(previewB, &client);
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    // Press and release at the same point make a click with no drag between them.
    SendMessageW(previewB, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    SendMessageW(previewB, WM_LBUTTONUP, 0, middle);
    EXPECT_TRUE(test::pumpUntil([&] { return state_->currentImagePath == pathB_ && !state_->isLoading; }));
    EXPECT_EQ(state_->currentMetadata.info->prompt, u"1girl, ((smile)), night");
}

TEST_F(CompareWindowTest, TheGridsMenuComparesExactlyTwoSelectedImages) {
    const std::vector<std::u16string> names = {u"one.png", u"two.png", u"three.png"};
    std::filesystem::create_directories(dir_.path() / "pics");
    for (std::size_t i = 0; i < names.size(); ++i) {
        dir_.write(std::filesystem::path(u"pics") / names[i], webuiPng("cat, picture " + std::to_string(i) + "\nSteps: 20"));
    }
    {
        // The block closes the database before the archive window opens the same file.
        ArchiveDb db = openArchiveForIndex(toWtf8(dir_.file(u"archive.sqlite")), nullptr);
        const std::string paths[] = {toWtf8(dir_.file(u"pics"))};
        IndexOptions options;
        options.threads = 1;
        indexArchive(db, paths, options);
    }
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_NE(openArchiveWindow(), nullptr);
    const HWND grid = GetDlgItem(openArchiveWindow(), kIdArchiveGrid);
    ASSERT_TRUE(test::pumpUntil([&] { return ListView_GetItemCount(grid) == 3; }));
    auto select = [&](std::initializer_list<int> cells) {
        // Index -1 addresses all items, so each call starts from an empty selection, and earlier
        // cells do not add to the count.
        ListView_SetItemState(grid, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int cell : cells) ListView_SetItemState(grid, cell, LVIS_SELECTED, LVIS_SELECTED);
    };
    auto nameAt = [&](int cell) {
        wchar_t buffer[260] = {};
        ListView_GetItemText(grid, cell, 0, buffer, 260);
        return fromWide(buffer);
    };

    // One or three selected: the command is disabled and does nothing.
    select({1});
    SendMessageW(grid, WM_COMMAND, kGridCompare, 0);
    select({0, 1, 2});
    SendMessageW(grid, WM_COMMAND, kGridCompare, 0);
    EXPECT_TRUE(compareWindows().empty());

    // Selected as 2 then 0, yet A must be cell 0 and B cell 2: the order in the grid decides the
    // sides, not the order of selection.
    select({2, 0});
    SendMessageW(grid, WM_COMMAND, kGridCompare, 0);
    ASSERT_EQ(compareWindows().size(), 1u);
    const HWND compare = compareWindows()[0];
    EXPECT_EQ(GetWindow(compare, GW_OWNER), window_) << "owned by the main window, not the archive window";
    EXPECT_EQ(windowText(GetDlgItem(compare, kIdCompareCaptionA)), nameAt(0) + u"  —  Stable Diffusion WebUI");
    EXPECT_EQ(windowText(GetDlgItem(compare, kIdCompareCaptionB)), nameAt(2) + u"  —  Stable Diffusion WebUI");
    const std::u16string text = lfText(GetDlgItem(compare, kIdCompareDiff));
    // "cat" is common to both prompts and drops out, so the first difference is A's picture tag.
    // The check stops before its number, because that depends on which file the grid lists first.
    EXPECT_EQ(text.rfind(u"Prompt\n- picture ", 0), 0u) << toUtf8(text);
}

TEST_F(CompareWindowTest, AnImageReadFromItsSidecarComparesAsTheCommandDoes) {
    // B holds no text of its own; its information is WebUI's parameters file
    // beside it, as the main window and tarnwick-info --diff read it.
    show(pathA_);
    chosen_ = dir_.write("plain.png", fixtures::pngWithChunks({})).u16string();
    // The text file shares the image's name up to the extension. It holds B's usual parameters, so
    // the result must equal kExpected although the PNG has no text chunk.
    dir_.write("plain.txt", fixtures::bytesOf(kParametersB));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdCompare, 0), 0);
    ASSERT_EQ(compareWindows().size(), 1u);
    const HWND compare = compareWindows()[0];
    EXPECT_EQ(windowText(GetDlgItem(compare, kIdCompareCaptionB)), u"plain.png  —  Stable Diffusion WebUI");
    EXPECT_EQ(toUtf8(lfText(GetDlgItem(compare, kIdCompareDiff))), toUtf8(kExpected));
}

TEST_F(CompareWindowTest, AnUnreadableFileIsSaidSoInsteadOfAComparison) {
    show(pathA_);
    chosen_ = dir_.write("broken.png", fixtures::bytesOf("not an image")).u16string();
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdCompare, 0), 0);
    ASSERT_EQ(compareWindows().size(), 1u);
    const HWND compare = compareWindows()[0];
    const std::u16string text = lfText(GetDlgItem(compare, kIdCompareDiff));
    // The window still opens, but its text starts with the chosen file's full path and a colon in
    // place of the sections. What follows the colon is left unchecked.
    EXPECT_EQ(text.rfind(chosen_ + u": ", 0), 0u) << toUtf8(text);
    EXPECT_EQ(text.find(u"Prompt"), std::u16string::npos);
    EXPECT_NE(windowText(GetDlgItem(compare, kIdCompareCaptionB)).find(u"broken.png  —  "), std::u16string::npos);
}

}  // namespace
}  // namespace viewer
