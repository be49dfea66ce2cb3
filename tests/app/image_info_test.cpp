// The image-information page in the real window: every placement row at the
// layout's breakpoints (and once at 144 DPI), what each kind of image shows,
// copying with its feedback, saving through the save dialog, and the viewer.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "app/control_ids.h"
#include "app/copy_text.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/open_image.h"
#include "app/save_text.h"
#include "app/settings.h"
#include "app/source_choice.h"
#include "core/text.h"
#include "core/ui_hooks.h"
#include "core/win_text.h"
#include "imaging/canvas_window.h"
#include "imaging/viewer_window.h"
#include "metadata/key_settings.h"
#include "testing/harness.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// The tests lean on what these samples hold: the WebUI file yields a generated, a template and a
// hires source, the NovelAI file exactly one source, and the last file none. Replacing a sample
// changes texts, button states and layouts all over the suite.
const std::u16string kWebui = test::samplePath("webui-template-hires.png");
const std::u16string kNovelAi = test::samplePath("novelai.png");
const std::u16string kNoText = test::samplePath("no-text.png");

// Works a popup menu of this thread from a second thread: once the menu shows,
// `act` runs once with it (reads its items, posts keys). Whatever `act` does,
// the menu is cancelled after kMenuLimit, so a menu that never shows or
// ignores its keys fails the test within seconds instead of holding
// TrackPopupMenu until CTest's limit.
class MenuDriver {
public:
    // Counted from the moment the driver's thread starts, not from the moment the menu shows, so
    // build the driver right before the call that opens the menu.
    static constexpr auto kMenuLimit = 3s;

    // The thread starts inside this constructor and may call `act` before the constructor's caller
    // goes on. Whatever `act` captures must therefore already exist and must outlive finish().
    MenuDriver(HWND owner, std::function<void(HWND menu)> act)
        : owner_(owner), act_(std::move(act)), thread_([this] { run(); }) {}
    // The running thread holds `this`, so a driver must stay at one address; deleting the copies
    // also keeps the compiler from providing moves.
    MenuDriver(const MenuDriver&) = delete;
    MenuDriver& operator=(const MenuDriver&) = delete;
    // Joins on every way out of a test, including an ASSERT that returns early. Destroying a
    // std::thread that is still joinable would terminate the whole test program.
    ~MenuDriver() { finish(); }

    // Called once the menu call has returned.
    void finish() {
        // The flag has to be set before the join, because run() leaves its loop only when it sees
        // it. A second call, as the destructor makes after an explicit finish(), finds the thread
        // no longer joinable and does nothing.
        finished_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Read these two after finish(): until the join the thread may still change them.
    bool sawMenu() const { return sawMenu_; }
    // True as soon as the limit passed with the driver still running, whether a menu ignored its
    // keys or none ever came up.
    bool cancelledLate() const { return cancelledLate_; }

private:
    // Polls about every 10 ms until finish() is called. The menu call blocks the test's own thread
    // in a modal loop, so the looking and the key presses have to come from here.
    void run() {
        const auto deadline = std::chrono::steady_clock::now() + kMenuLimit;
        while (!finished_) {
            // #32768 is the window class the system gives to every popup menu.
            HWND menu = FindWindowW(L"#32768", nullptr);
            // The menu's window can exist before it is displayed, so visibility is checked too.
            // The sawMenu_ test is what limits `act` to one run, even if the menu stays up for
            // many more rounds.
            if (!sawMenu_ && menu && IsWindowVisible(menu)) {
                sawMenu_ = true;
                act_(menu);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                // WM_CANCELMODE ends the owner's menu loop; repeated in case the
                // menu was not up yet when the first one came.
                cancelledLate_ = true;
                // Posted, not sent: if the menu has just ended and the owner's thread already
                // waits in finish(), a sent message would wait for a thread that no longer handles
                // messages, and neither side would go on.
                PostMessageW(owner_, WM_CANCELMODE, 0, 0);
                Sleep(100);
            }
            Sleep(10);
        }
    }

    HWND owner_;
    std::function<void(HWND menu)> act_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> sawMenu_{false};
    std::atomic<bool> cancelledLate_{false};
    // Must stay the last member. Members are initialised in the order of their declaration, and
    // the thread uses all the others as soon as it starts.
    std::thread thread_;
};

// Reads the item texts from the menu's window, in the order shown. If the window gives no menu
// handle the result is empty, and the caller's comparison of the labels fails.
std::vector<std::u16string> menuLabels(HWND menu) {
    std::vector<std::u16string> labels;
    HMENU handle = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
    for (int item = 0; handle && item < GetMenuItemCount(handle); ++item) {
        wchar_t text[64] = {};
        // The limit of 64 counts the terminating null, so labels longer than 63 units come back
        // cut.
        GetMenuStringW(handle, static_cast<UINT>(item), text, 64, MF_BYPOSITION);
        labels.push_back(fromWide(text));
    }
    return labels;
}

// --- Layout expectations -----------------------------------------------------

struct Box {
    // The expected place of one control, by its dialog id. Position and size are in DIP, measured
    // from the top left of the main window's client area, so the same table serves at 96 and at
    // 144 DPI.
    int id;
    int x, y, width, height;
};

// GoogleTest builds a new fixture for each test, so each one begins with a newly started window
// over its own temporary folder, and settings changed in one test do not reach the next through
// the fixture.
class ImageInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = test::startMainWindow(dir_);
        // A failed ASSERT here skips the test body, which may therefore use window_ and state_
        // without checking them. TearDown still runs.
        ASSERT_NE(window_, nullptr);
        state_ = mainWindowStateOf(window_);
        ASSERT_NE(state_, nullptr);
    }
    void TearDown() override {
        // The handlers that tests install capture locals of the test body by reference. Those are
        // gone by now, so both handlers are removed before the window closes and could call one of
        // them.
        setChooseFileHandler({});
        setMessageBoxHandler({});
        EXPECT_TRUE(test::closeMainWindow());
    }

    // Starts a load and pumps messages until it has ended. True means only that loading is over: a
    // file that is no image also gives true, with the reasons in metadataError and imageError.
    bool open(const std::u16string& path) {
        openImage(*state_, path);
        return test::pumpUntil([&] { return !state_->isLoading; });
    }

    // Client area of w x h DIP at the window's DPI.
    void setClientSize(int w, int h) {
        RECT window{};
        RECT client{};
        GetWindowRect(window_, &window);
        GetClientRect(window_, &client);
        const int dpi = state_->windowDpi;
        // The frame's share is the outer size less the client size, and SetWindowPos takes outer
        // sizes. For 1000 DIP at 144 DPI the client must be 1500 pixels, so the window is asked
        // for 1500 plus the frame.
        const int extraW = (window.right - window.left) - client.right;
        const int extraH = (window.bottom - window.top) - client.bottom;
        SetWindowPos(window_, nullptr, 0, 0, MulDiv(w, dpi, 96) + extraW, MulDiv(h, dpi, 96) + extraH,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        // Measured again because Windows may limit the size asked for, for instance to the largest
        // a window can have on this desktop. Without the two checks, a limited window would show
        // up as dozens of wrong positions.
        GetClientRect(window_, &client);
        ASSERT_EQ(client.right, MulDiv(w, dpi, 96));
        ASSERT_EQ(client.bottom, MulDiv(h, dpi, 96));
    }

    // Every box shown at its place (within `slack` DIP on the far edges, for
    // the rounding of scaled sizes), every other id hidden.
    void expectLayout(const std::vector<Box>& boxes, std::initializer_list<int> hidden, const char* what,
                      int slack = 0) {
        for (const Box& b : boxes) {
            EXPECT_TRUE(test::visible(b.id)) << what << ": " << b.id << " shown";
            const RECT r = test::rectDip(b.id);
            // Left and top must match exactly even when `slack` is given; only width and height
            // get the tolerance.
            EXPECT_EQ(r.left, b.x) << what << ": x of " << b.id;
            EXPECT_EQ(r.top, b.y) << what << ": y of " << b.id;
            EXPECT_NEAR(r.right - r.left, b.width, slack) << what << ": width of " << b.id;
            EXPECT_NEAR(r.bottom - r.top, b.height, slack) << what << ": height of " << b.id;
        }
        // Only the ids passed in are looked at. An id in neither list goes unchecked, so a test
        // that lists part of the page says nothing about the rest.
        for (int id : hidden) EXPECT_FALSE(test::visible(id)) << what << ": " << id << " hidden";
    }

    // The list reports its column widths in pixels; this turns them into DIP. At 144 DPI a column
    // of 158 pixels gives 158 * 96 / 144 = 105.3, so 105.
    int columnWidth(int column) {
        return MulDiv(static_cast<int>(SendMessageW(GetDlgItem(window_, kIdKeySettings), LVM_GETCOLUMNWIDTH, column, 0)),
                      96, state_->windowDpi);
    }

    // Declared before the window's members and destroyed after TearDown has closed the window, so
    // the folder stays there for as long as the window runs.
    TempDir dir_;
    HWND window_ = nullptr;
    // Obtained from the window and not freed by the fixture; do not use it once the window is
    // closed.
    MainWindowState* state_ = nullptr;
};

// 1400 x 700, the WebUI sample, single view, details closed, no notice.
const std::vector<Box> kWide1400 = {
    {kIdOpenButton, 10, 44, 64, 28},       {kIdPathLine, 82, 49, 962, 23},
    {kIdGeneratorLine, 1050, 49, 180, 23}, {kIdFactsLine, 1236, 49, 154, 23},
    {kIdPreviewCanvas, 10, 82, 252, 252},  {kIdPreviewCaption, 10, 338, 252, 22},
    {kIdKeySettings, 10, 364, 252, 213},   {kIdInfoGroup, 10, 585, 252, 78},
    {kIdCopyFull, 20, 611, 156, 28},       {kIdSaveMenu, 182, 611, 70, 28},
    {131, 272, 82, 105, 28},               {132, 380, 82, 105, 28},
    {133, 488, 82, 105, 28},               {134, 596, 82, 105, 28},
    {135, 704, 82, 105, 28},               {kIdSingleView, 1168, 82, 52, 28},
    {kIdPairedView, 1223, 82, 64, 28},     {kIdRegister, 1293, 82, 94, 28},
    {kIdPromptTitle, 282, 124, 960, 23},   {kIdCopyPrompt, 1248, 121, 136, 28},
    {kIdPromptText, 272, 153, 1118, 268},  {kIdNegativeTitle, 282, 432, 960, 23},
    {kIdCopyNegative, 1248, 429, 136, 28}, {kIdNegativeText, 272, 461, 1118, 163},
    {kIdDetailsToggle, 272, 632, 1118, 28},
};
// An initializer_list at namespace scope that is set from a braced list keeps its elements for the
// whole run of the program, so passing it on later is valid. Do not build one inside a function
// and return it.
const std::initializer_list<int> kWide1400Hidden = {
    kIdSmallCanvas, kIdNotice, kIdOpenRaw, kIdZoomButton, kIdGeneratedPromptTitle, kIdCopyGeneratedPrompt,
    kIdGeneratedPromptText, kIdGeneratedNegativeTitle, kIdCopyGeneratedNegative, kIdGeneratedNegativeText,
    140, 141, 142, 143, kIdSaveDetail, kIdDetailText,
};

// 1000 x 700, paired on with Hires chosen, details open: the text area is
// 728 wide, so the view buttons drop under the source buttons.
const std::vector<Box> kPaired1000 = {
    {kIdPathLine, 82, 49, 562, 23},
    {kIdGeneratorLine, 650, 49, 180, 23},
    {kIdFactsLine, 836, 49, 154, 23},
    {kIdPreviewCanvas, 10, 82, 252, 252},
    {kIdKeySettings, 10, 364, 252, 213},
    {131, 272, 82, 105, 28},
    {135, 704, 82, 105, 28},
    {kIdSingleView, 272, 115, 52, 28},
    {kIdPairedView, 327, 115, 64, 28},
    {kIdRegister, 397, 115, 94, 28},
    {kIdGeneratedPromptTitle, 282, 157, 197, 23},
    {kIdCopyGeneratedPrompt, 485, 154, 136, 28},
    {kIdGeneratedPromptText, 272, 186, 355, 163},
    {kIdGeneratedNegativeTitle, 282, 360, 197, 23},
    {kIdCopyGeneratedNegative, 485, 357, 136, 28},
    {kIdGeneratedNegativeText, 272, 389, 355, 92},
    {kIdPromptTitle, 645, 157, 197, 23},
    {kIdCopyPrompt, 848, 154, 136, 28},
    {kIdPromptText, 635, 186, 355, 163},
    {kIdNegativeTitle, 645, 360, 197, 23},
    {kIdCopyNegative, 848, 357, 136, 28},
    {kIdNegativeText, 635, 389, 355, 92},
    {kIdDetailsToggle, 272, 489, 718, 28},
    {141, 272, 521, 90, 27},
    {142, 366, 521, 128, 27},
    {143, 498, 521, 58, 27},
    {kIdSaveDetail, 856, 521, 134, 27},
    {kIdDetailText, 272, 552, 718, 110},
};

// Of each radio group (sources, view, detail tabs) only the checked button is
// a tab stop, whatever was checked before; a group with nothing checked has none.
TEST_F(ImageInfoTest, OnlyTheCheckedButtonOfEachRadioGroupIsATabStop) {
    // Returns the ids from `first` to `last` that carry WS_TABSTOP, in id order. Comparing the
    // whole vector catches a second tab stop as well as a missing one.
    const auto tabStops = [this](int first, int last) {
        std::vector<int> stops;
        for (int id = first; id <= last; ++id) {
            if (GetWindowLongW(GetDlgItem(window_, id), GWL_STYLE) & WS_TABSTOP) stops.push_back(id);
        }
        return stops;
    };
    EXPECT_EQ(tabStops(kIdSourceFirst, kIdSourceLast), std::vector<int>{}) << "no image: no source is shown";
    EXPECT_EQ(tabStops(kIdSingleView, kIdPairedView), std::vector<int>{kIdSingleView});
    // With fresh settings the second detail tab is the checked one, although the detail area is
    // still closed.
    EXPECT_EQ(tabStops(kIdDetailTabFirst, kIdDetailTabLast), std::vector<int>{kIdDetailTabFirst + 1});

    ASSERT_TRUE(open(kWebui));
    EXPECT_EQ(tabStops(kIdSourceFirst, kIdSourceLast), std::vector<int>{kIdSourceFirst});
    // Calling routeCommand directly presses no button. The check mark and the tab stop must
    // therefore come from how the command is handled, not from what a radio button does by itself
    // when clicked.
    routeCommand(*state_, kIdSourceFirst + 1, BN_CLICKED);
    EXPECT_EQ(tabStops(kIdSourceFirst, kIdSourceLast), std::vector<int>{kIdSourceFirst + 1});
    routeCommand(*state_, kIdPairedView, BN_CLICKED);
    EXPECT_EQ(tabStops(kIdSingleView, kIdPairedView), std::vector<int>{kIdPairedView});
    routeCommand(*state_, kIdDetailTabLast, BN_CLICKED);
    EXPECT_EQ(tabStops(kIdDetailTabFirst, kIdDetailTabLast), std::vector<int>{kIdDetailTabLast});
}

TEST_F(ImageInfoTest, WideSingleViewPlacesEveryControlOfTheTables) {
    // At this width the text area runs from 272 to 1390, which is 1118 DIP. The source buttons end
    // at 809 and the view buttons begin at 1168, so both groups share the row at 82.
    setClientSize(1400, 700);
    ASSERT_TRUE(open(kWebui));
    expectLayout(kWide1400, kWide1400Hidden, "1400 single");
    // The two columns take 105 + 138 = 243 of the list's 252 DIP. In the narrower list of the 999
    // test they take 76 + 99 = 175 of 184, which leaves 9 over as well.
    EXPECT_EQ(columnWidth(0), 105);
    EXPECT_EQ(columnWidth(1), 138);
    // The single view has two cards, prompt and negative; the paired view has four, the generated
    // pair first and the chosen pair after it.
    ASSERT_EQ(state_->textCards.size(), 2u);
    EXPECT_EQ(state_->textCards[0].accent, RGB(31, 111, 209)) << "the generated source's accent";
}

TEST_F(ImageInfoTest, PairedViewWithDetailsAt1000AndAt144Dpi) {
    // Settings go straight into the state before the image is opened, and opening it builds the
    // page from them. No command runs, so nothing but the load applies them.
    state_->settings.paired = true;
    state_->settings.details = true;
    state_->settings.detailTab = 1;
    state_->settings.source = u"hires";
    setClientSize(1000, 700);
    ASSERT_TRUE(open(kWebui));
    // Everything below depends on this choice, hence the ASSERT: with another source selected,
    // each later mismatch would only repeat the same failure.
    ASSERT_EQ(state_->promptSources[state_->selectedSource].key, u"hires");
    // The five source buttons need 5 * 105 + 4 * 3 = 537 DIP and the view group 52 + 3 + 64 + 6 +
    // 94 = 219. Together that is 756, too much for the 718 between 272 and 990, so the second
    // group sits at 115. The two panes split the 718 as 355 + 8 + 355, which puts the right one at
    // 635.
    expectLayout(kPaired1000, {kIdNotice, kIdOpenRaw, 140, kIdSmallCanvas}, "1000 paired");
    EXPECT_EQ(columnWidth(0), 105);
    ASSERT_EQ(state_->textCards.size(), 4u);
    EXPECT_EQ(state_->textCards[0].accent, RGB(31, 111, 209));
    EXPECT_EQ(state_->textCards[2].accent, RGB(15, 123, 114)) << "the hires accent on the chosen cards";
    EXPECT_FALSE(test::enabled(131)) << "the generated button is off in the paired view";
    EXPECT_TRUE(test::checked(kIdPairedView));
    EXPECT_TRUE(test::checked(141));

    // The same page at 144 DPI: the same DIP, every length 1.5 times in pixels.
    RECT window{};
    GetWindowRect(window_, &window);
    // WM_DPICHANGED carries the new DPI in wParam and a proposed window rectangle in lParam. The
    // size proposed here has no lasting effect, because setClientSize sets the wanted one right
    // after.
    RECT suggested{window.left, window.top, window.left + 1600, window.top + 1200};
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(state_->windowDpi, 144);
    setClientSize(1000, 700);
    // Only whole pixels can be placed: a pane of 355 DIP would be 532.5 pixels at this DPI.
    // Converted back to DIP, a width or height may then be one off, which the slack of 1 allows.
    expectLayout(kPaired1000, {kIdNotice, kIdOpenRaw, 140}, "1000 paired at 144 DPI", 1);
    RECT prompt{};
    GetWindowRect(GetDlgItem(window_, kIdPromptText), &prompt);
    // Treats the rectangle as two points and moves both from screen to client coordinates; a null
    // source window stands for the screen.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&prompt), 2);
    // 635 * 1.5 is 952.5, and MulDiv rounds the half up to 953. Truncating would give 952.
    EXPECT_EQ(prompt.left, 953) << "635 DIP at 144 DPI";
    EXPECT_EQ(prompt.top, 279) << "186 DIP at 144 DPI";
    EXPECT_EQ(state_->textCards[2].rect.left, 953);
    // The card's rectangle ends where the prompt's text box begins: 151 + 35 = 186 DIP, which is
    // 279 pixels, the same value as the top checked above.
    EXPECT_EQ(state_->textCards[2].rect.bottom, MulDiv(151 + 35, 144, 96));
    EXPECT_EQ(SendMessageW(GetDlgItem(window_, kIdKeySettings), LVM_GETCOLUMNWIDTH, 0, 0), 158) << "105 DIP";
}

TEST_F(ImageInfoTest, PairedRequestedButGeneratedChosenAt999ShowsTheHint) {
    state_->settings.paired = true;
    // One DIP less than in the paired test above, and the left column is 184 wide instead of 252.
    // The text area then begins at 10 + 184 + 10 = 204. It is 785 wide, enough for the 756 of both
    // button groups, so they stay on one row.
    setClientSize(999, 700);
    ASSERT_TRUE(open(kWebui));
    // The notice takes a row of its own at 118 and pushes the cards down by 29 DIP: the prompt's
    // copy button is at 150 here and at 121 in the 1400 layout.
    EXPECT_EQ(test::text(kIdNotice), u"窓幅 / 入力の有無に合わせて1面表示。広げると並べる表示に戻ります。");
    expectLayout(
        {
            {kIdPathLine, 82, 49, 561, 23},         {kIdGeneratorLine, 649, 49, 180, 23},
            {kIdFactsLine, 835, 49, 154, 23},       {kIdPreviewCanvas, 10, 82, 184, 184},
            {kIdPreviewCaption, 10, 270, 184, 22},  {kIdKeySettings, 10, 296, 184, 281},
            {kIdInfoGroup, 10, 585, 184, 78},       {kIdCopyFull, 20, 611, 88, 28},
            {kIdSaveMenu, 114, 611, 70, 28},        {131, 204, 82, 105, 28},
            {135, 636, 82, 105, 28},                {kIdSingleView, 767, 82, 52, 28},
            {kIdPairedView, 822, 82, 64, 28},       {kIdRegister, 892, 82, 94, 28},
            {kIdNotice, 204, 118, 785, 24},         {kIdPromptTitle, 214, 153, 627, 23},
            {kIdCopyPrompt, 847, 150, 136, 28},     {kIdPromptText, 204, 182, 785, 251},
            {kIdNegativeTitle, 214, 444, 627, 23},  {kIdCopyNegative, 847, 441, 136, 28},
            {kIdNegativeText, 204, 473, 785, 151},  {kIdDetailsToggle, 204, 632, 785, 28},
        },
        {kIdOpenRaw, kIdGeneratedPromptText, kIdSmallCanvas, kIdDetailText, 141}, "999 hint");
    EXPECT_EQ(columnWidth(0), 76);
    EXPECT_EQ(columnWidth(1), 99);
}

TEST_F(ImageInfoTest, NarrowWithoutInformationShowsTheNoticeAndTheRawButton) {
    state_->settings.details = true;
    // At this width there is no left column: its preview, key settings and group box are hidden, a
    // small canvas stands beside the path line, and the copy button for the full text moves to the
    // right edge. The text area is 759 - 20 = 739 wide, less than the 756 of both button groups,
    // so the view buttons take a second row.
    setClientSize(759, 700);
    ASSERT_TRUE(open(kNoText));
    EXPECT_EQ(test::text(kIdNotice), u"生成情報なし。元入力を推測しません。");
    expectLayout(
        {
            {kIdOpenButton, 10, 44, 64, 28},       {kIdSmallCanvas, 82, 43, 44, 30},
            {kIdPathLine, 134, 49, 269, 23},       {kIdGeneratorLine, 409, 49, 180, 23},
            {kIdFactsLine, 595, 49, 154, 23},      {kIdCopyFull, 653, 78, 96, 28},
            {131, 10, 82, 105, 28},                {132, 118, 82, 105, 28},
            {135, 442, 82, 105, 28},               {kIdSingleView, 10, 115, 52, 28},
            {kIdPairedView, 65, 115, 64, 28},      {kIdRegister, 135, 115, 94, 28},
            {kIdNotice, 10, 151, 563, 24},         {kIdOpenRaw, 581, 151, 168, 25},
            {kIdPromptTitle, 20, 186, 581, 23},    {kIdCopyPrompt, 607, 183, 136, 28},
            {kIdPromptText, 10, 215, 739, 151},    {kIdNegativeTitle, 20, 377, 581, 23},
            {kIdCopyNegative, 607, 374, 136, 28},  {kIdNegativeText, 10, 406, 739, 85},
            {kIdDetailsToggle, 10, 499, 739, 28},  {140, 10, 531, 82, 27},
            {141, 96, 531, 90, 27},                {142, 190, 531, 128, 27},
            {143, 322, 531, 58, 27},               {kIdSaveDetail, 615, 531, 134, 27},
            {kIdDetailText, 10, 562, 739, 100},
        },
        {kIdPreviewCanvas, kIdPreviewCaption, kIdKeySettings, kIdInfoGroup, kIdSaveMenu, kIdGeneratedPromptText},
        "759 no information");
    ASSERT_EQ(state_->textCards.size(), 2u);
    EXPECT_EQ(state_->textCards[0].accent, RGB(95, 107, 122)) << "no source: the neutral accent";

    // The Raw button opens the detail area on Raw.
    state_->settings.details = false;
    // The details were closed just before, so this shows that the command opens them itself and
    // also switches the tab, whatever tab was set.
    routeCommand(*state_, kIdOpenRaw, BN_CLICKED);
    EXPECT_TRUE(state_->settings.details);
    // The tab setting is an index from 0 and the tab buttons start at 140, so index 3 goes with
    // button 143, checked next.
    EXPECT_EQ(state_->settings.detailTab, 3);
    EXPECT_TRUE(test::checked(143));
}

TEST_F(ImageInfoTest, At760TheMissingRememberedKindNoticeMovesTheCardsDown) {
    state_->settings.source = u"hires";
    // One DIP wider than the narrow layout, and the 184 wide left column is back. The text area
    // has 546 DIP left: the 537 of the source buttons still fit, but not the view group beside
    // them, so that goes to the row at 115 and the notice to the one at 151.
    setClientSize(760, 600);
    ASSERT_TRUE(open(kNovelAi));
    EXPECT_EQ(test::text(kIdNotice), u"選んだ種類なし → 生成後を表示（元入力は推測しません）");
    EXPECT_EQ(state_->settings.source, u"hires") << "the fallback does not change the remembered kind";
    EXPECT_TRUE(test::checked(131));
    expectLayout(
        {
            {kIdPathLine, 82, 49, 322, 23},        {kIdPreviewCanvas, 10, 82, 184, 184},
            {kIdKeySettings, 10, 296, 184, 181},   {kIdInfoGroup, 10, 485, 184, 78},
            {kIdCopyFull, 20, 511, 88, 28},        {kIdSaveMenu, 114, 511, 70, 28},
            {131, 204, 82, 105, 28},               {kIdSingleView, 204, 115, 52, 28},
            {kIdPairedView, 259, 115, 64, 28},     {kIdRegister, 329, 115, 94, 28},
            {kIdNotice, 204, 151, 546, 24},        {kIdPromptTitle, 214, 186, 388, 23},
            {kIdCopyPrompt, 608, 183, 136, 28},    {kIdPromptText, 204, 215, 546, 171},
            {kIdNegativeTitle, 214, 397, 388, 23}, {kIdCopyNegative, 608, 394, 136, 28},
            {kIdNegativeText, 204, 426, 546, 98},  {kIdDetailsToggle, 204, 532, 546, 28},
        },
        {kIdSmallCanvas, kIdOpenRaw, kIdDetailText}, "760 missing kind");
}

TEST_F(ImageInfoTest, ImageWithTemplateAndHiresSources) {
    ASSERT_TRUE(open(kWebui));
    // A reference into the window's state, not a copy. It describes this image only as long as no
    // other one is opened.
    const auto& info = state_->currentMetadata.info;
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(test::text(kIdGeneratorLine), u"Stable Diffusion WebUI");
    EXPECT_EQ(test::text(kIdFactsLine), u"96×144 · .png");
    EXPECT_EQ(test::text(kIdPreviewCaption), u"クリック / Enterで拡大");
    EXPECT_EQ(state_->controlTips[kIdPathLine], kWebui);
    EXPECT_EQ(state_->controlTips[kIdPreviewCanvas], u"クリック / Enter / Spaceで拡大");
    EXPECT_EQ(state_->controlTips[kIdSmallCanvas], u"クリック / Enter / Spaceで拡大");

    // Both arrays are indexed like the source buttons: entry k belongs to button 131 + k. A kind
    // the image lacks has its button disabled and its tooltip replaced by the reason, so `labels`
    // is used only for kinds that are present.
    const std::array<bool, 5> present = {true, true, true, false, false};
    const std::array<const char16_t*, 5> labels = {u"生成後", u"元入力 抽選前", u"Hires", u"TIPO", u"その他 ▾"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(test::enabled(131 + k), present[k]) << 131 + k;
        EXPECT_EQ(test::checked(131 + k), k == 0) << 131 + k;
        EXPECT_EQ(state_->controlTips[131 + k],
                  present[k] ? std::u16string(labels[k]) : u"画像にこの種類は保存されていません。推測では補完しません。")
            << 131 + k;
    }

    const PromptSource& generated = state_->promptSources.front();
    // The count is the string's size(), that is UTF-16 units and not visible characters. The
    // detour over std::to_string is needed because the standard library makes no char16_t numbers.
    EXPECT_EQ(test::text(kIdPromptTitle), u"生成後 · Prompt " + toWide(std::to_string(generated.prompt.size())) + u"字");
    EXPECT_EQ(test::text(kIdNegativeTitle),
              u"生成後 · Negative " + toWide(std::to_string(generated.negative.size())) + u"字");
    for (int id : {kIdCopyPrompt, kIdCopyNegative, kIdCopyFull, kIdSaveMenu, kIdSingleView, kIdPairedView, kIdRegister})
        EXPECT_TRUE(test::enabled(id)) << id;
    EXPECT_TRUE(test::checked(kIdSingleView));
    EXPECT_FALSE(test::checked(kIdPairedView));
    EXPECT_EQ(test::text(kIdDetailsToggle), u"▸ 詳細：拡張情報 / ワイルドカード / Raw");

    // The key settings list holds exactly the rows of the table.
    const std::vector<KeySettingRow> rows = keySettingRows(info);
    ASSERT_EQ(test::listRowCount(kIdKeySettings), static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(test::listText(kIdKeySettings, static_cast<int>(i), 0), rows[i].label) << i;
        EXPECT_EQ(test::listText(kIdKeySettings, static_cast<int>(i), 1), rows[i].value) << i;
    }

    // Choosing the template kind: one source of that kind, chosen at once.
    routeCommand(*state_, 132, BN_CLICKED);
    EXPECT_EQ(state_->settings.source, u"template");
    EXPECT_TRUE(test::checked(132));
    EXPECT_FALSE(test::checked(131));
    // rfind with position 0 succeeds only at the very start, so this compares the beginning of the
    // title and leaves the length that follows it open.
    EXPECT_EQ(test::text(kIdPromptTitle).rfind(u"元入力・抽選前 · Prompt ", 0), 0u);

    // The paired view, then the generated kind again: back to one pane.
    routeCommand(*state_, kIdPairedView, BN_CLICKED);
    EXPECT_TRUE(state_->settings.paired);
    // The toggle goes by the current setting: paired was just turned on, so this turns it off, and
    // the next command has to turn it on again for the checks that follow.
    routeCommand(*state_, kCmdToggleView, 0);
    EXPECT_FALSE(state_->settings.paired);
    routeCommand(*state_, kIdPairedView, BN_CLICKED);
    EXPECT_FALSE(test::enabled(131));
    // Ctrl+1 still arrives with the button off, and choosing the generated
    // kind ends the paired view.
    test::pressKey('1', true, false, false, window_);
    EXPECT_FALSE(state_->settings.paired);
    EXPECT_EQ(state_->selectedSource, 0u);
    EXPECT_TRUE(test::enabled(131));
}

TEST_F(ImageInfoTest, PairedViewNeedsTwoSourcesAndMovesOffTheGeneratedOne) {
    ASSERT_TRUE(open(kNovelAi));
    ASSERT_EQ(state_->promptSources.size(), 1u);
    EXPECT_FALSE(test::enabled(kIdPairedView));
    // A direct call gets past the disabled button, so the command itself must refuse when there is
    // only one source. The same command can also arrive by other ways than a click.
    routeCommand(*state_, kIdPairedView, BN_CLICKED);
    EXPECT_FALSE(state_->settings.paired) << "one source: command 137 does nothing";

    ASSERT_TRUE(open(kWebui));
    routeCommand(*state_, kIdPairedView, BN_CLICKED);
    EXPECT_TRUE(state_->settings.paired);
    // The left pane already shows the generated source, so pairing moves the choice from index 0
    // to the next source. Unlike the fallback for a missing kind, this move is also stored as the
    // remembered kind, as the next line checks.
    EXPECT_EQ(state_->selectedSource, 1u);
    EXPECT_EQ(state_->settings.source, state_->promptSources[1].key);
}

TEST_F(ImageInfoTest, LoadingStateAndEmptyState) {
    // No image has been opened yet, so these are the texts of a window that has just started.
    EXPECT_EQ(test::text(kIdPathLine), u"画像をドロップ / Ctrl+O");
    EXPECT_EQ(test::text(kIdPreviewCaption), u"ここへドロップ / Ctrl+O");
    EXPECT_EQ(test::text(kIdGeneratorLine), u"生成情報なし");
    EXPECT_EQ(test::text(kIdPromptText), u"生成情報はありません。元入力を推測しません。詳細のRawも確認できます。");
    EXPECT_EQ(test::text(kIdFactsLine), u"");
    for (int id : {kIdCopyPrompt, kIdCopyNegative, kIdCopyFull, kIdCopyGeneratedPrompt, kIdCopyGeneratedNegative,
                   kIdSaveMenu, 131, 132, 133, 134, 135})
        EXPECT_FALSE(test::enabled(id)) << id;
    EXPECT_EQ(test::text(kIdPromptTitle), u"情報なし · Prompt 0字");

    // Right after openImage, before the loading thread's result is handled.
    openImage(*state_, kWebui);
    // Keep these reads ahead of the pumping below. The load's result is taken in while messages
    // are pumped, and after that the loading texts are gone.
    EXPECT_EQ(test::text(kIdGeneratorLine), u"読み込み中…");
    EXPECT_EQ(test::text(kIdPreviewCaption), u"読み取り中…");
    EXPECT_EQ(test::text(kIdPromptText), u"読み込み中…");
    EXPECT_FALSE(test::enabled(kIdCopyFull));
    EXPECT_EQ(test::listRowCount(kIdKeySettings), 0);
    ASSERT_TRUE(test::pumpUntil([&] { return !state_->isLoading; }));
    EXPECT_GT(test::listRowCount(kIdKeySettings), 0);
}

TEST_F(ImageInfoTest, MetadataErrorPaintsTheRedBandAndDecodeErrorTheCaption) {
    // Not an image at all: both errors; the notice is the metadata error.
    const std::u16string text = dir_.file(u"notes.png");
    // The name ends in .png but the content is plain text, so reading the metadata and decoding
    // the pixels both fail.
    test::writeText(text, "not an image");
    ASSERT_TRUE(open(text));
    ASSERT_FALSE(state_->metadataError.empty());
    EXPECT_EQ(test::text(kIdNotice), state_->metadataError);
    EXPECT_EQ(test::text(kIdPreviewCaption), u"プレビューを表示できません");
    EXPECT_EQ(state_->controlTips[kIdPreviewCanvas], state_->imageError);
    EXPECT_EQ(state_->controlTips[kIdSmallCanvas], state_->imageError);

    // The band behind the notice, as the window paints it.
    RECT client{};
    GetClientRect(window_, &client);
    const HDC screen = GetDC(window_);
    const HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's DC on purpose of colour: a new memory DC holds a monochrome bitmap,
    // and a bitmap compatible with that would have lost the band's red.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    // The window paints its client area into our bitmap, so the result does not depend on the
    // window being uncovered on the screen. PRF_CLIENT without PRF_CHILDREN leaves out the notice
    // control itself, and the pixel read below is the parent's own band.
    SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    RECT notice{};
    GetWindowRect(GetDlgItem(window_, kIdNotice), &notice);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&notice), 2);
    EXPECT_EQ(GetPixel(dc, notice.left + 2, notice.top + 2), RGB(255, 225, 225));
    // A bitmap cannot be deleted while a DC has it selected, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(window_, screen);
}

TEST_F(ImageInfoTest, ADisabledSourceButtonStillShowsWhyInItsTooltip) {
    ASSERT_TRUE(open(kWebui));
    const HWND tipo = GetDlgItem(window_, 134);
    ASSERT_FALSE(IsWindowEnabled(tipo));
    // The pointer over the disabled button: the main window gets the moves.
    RECT r{};
    GetWindowRect(tipo, &r);
    // A tooltip normally appears only while its owner window is active.
    SetForegroundWindow(window_);
    // The real pointer is moved as well as the message sent, so that the position Windows reports
    // agrees with the one in WM_MOUSEMOVE when the tooltip's delay has passed.
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    POINT inClient{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // GetWindowRect and SetCursorPos work in screen coordinates, while WM_MOUSEMOVE carries client
    // coordinates of the window that receives it.
    ScreenToClient(window_, &inClient);
    // One move only: every move restarts the tooltip's initial delay.
    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(inClient.x, inClient.y));
    const auto tipShown = [&] { return IsWindowVisible(state_->tooltip) != FALSE; };
    ASSERT_TRUE(test::pumpUntil(tipShown, 5s)) << "the tooltip appears over the disabled button";
    wchar_t buffer[256] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // The tooltip copies its text into this buffer. The message has no field for the buffer's
    // size, so keep it well above the longest tip.
    tool.lpszText = buffer;
    ASSERT_TRUE(SendMessageW(state_->tooltip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_EQ(fromWide(buffer), u"画像にこの種類は保存されていません。推測では補完しません。");
}

// A 1 x 1 PNG whose WebUI text carries TIPO prompts and two more prompt
// settings of the "other" kind.
std::vector<std::uint8_t> tipoAndOthersPng(bool withPixels = true) {
    // Parsed, this gives four sources: the generated one, a TIPO one that joins its prompt and its
    // negative, and one each for Foo and Bar. Foo has only a prompt and Bar only a negative.
    const std::string parameters =
        "masterpiece, 1girl\nNegative prompt: lowres\n"
        "Steps: 20, Sampler: Euler a, TIPO prompt: tipo words, TIPO negative prompt: tipo neg, "
        "Foo prompt: foo words, Bar negative prompt: bar words";
    if (withPixels) return fixtures::pngWithChunks({fixtures::tEXt("parameters", parameters)});
    // Signature, header, text and end, but no image data: the metadata can be read while decoding
    // must fail.
    return fixtures::concat({fixtures::pngSignature(), fixtures::pngIhdr(), fixtures::tEXt("parameters", parameters),
                             fixtures::pngIend()});
}

// What the menu of several "other" sources showed when button 135 was clicked.
struct OtherMenu {
    std::vector<std::u16string> labels;
    // In screen coordinates, so it compares directly with a button's GetWindowRect.
    RECT rect{};
};

// Clicks "その他 ▾" and, from another thread once the menu is up, reads its
// items and chooses item `pick` (from 0) with the keyboard.
OtherMenu chooseFromOtherMenu(MainWindowState& state, int pick) {
    // Filled on the driver's thread and read here only after finish(). The join is what makes the
    // writes visible, so no lock is needed.
    OtherMenu seen;
    // The driver has to exist before the command below, because that command does not return until
    // its menu has closed.
    MenuDriver chooser(state.window, [&](HWND menu) {
        // Labels and rectangle are read before any key is posted; Return closes the menu, and then
        // there would be nothing left to read.
        seen.labels = menuLabels(menu);
        GetWindowRect(menu, &seen.rect);
        // The first key highlights the first item.
        for (int down = 0; down <= pick; ++down) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        // With `pick` 1 the loop posts two Down keys: the first highlights item 0, the second item
        // 1, and Return then chooses it.
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
    routeCommand(state, 135, BN_CLICKED);
    chooser.finish();
    EXPECT_TRUE(chooser.sawMenu()) << "no menu showed";
    EXPECT_FALSE(chooser.cancelledLate()) << "the menu did not take its keys";
    return seen;
}

TEST_F(ImageInfoTest, TipoAndOtherSourcesAndTheMenuOfSeveral) {
    const std::u16string path = dir_.file(u"tipo.png");
    test::writeBytes(path, tipoAndOthersPng());
    ASSERT_TRUE(open(path));
    ASSERT_EQ(state_->promptSources.size(), 4u);
    for (int id : {131, 134, 135}) EXPECT_TRUE(test::enabled(id)) << id;
    for (int id : {132, 133}) EXPECT_FALSE(test::enabled(id)) << id;

    // One TIPO source: chosen at once.
    routeCommand(*state_, 134, BN_CLICKED);
    EXPECT_EQ(state_->promptSources[state_->selectedSource].label, u"TIPO");
    EXPECT_EQ(test::text(kIdPromptText), u"tipo words");
    // In the single view both cards belong to the chosen source, so the last one shows its accent
    // too.
    EXPECT_EQ(state_->textCards.back().accent, RGB(122, 69, 184)) << "the TIPO accent";

    // Two "other" sources: a menu under the button lists both; the second is chosen.
    RECT button{};
    GetWindowRect(GetDlgItem(window_, 135), &button);
    const OtherMenu menu = chooseFromOtherMenu(*state_, 1);
    EXPECT_EQ(menu.labels, (std::vector<std::u16string>{u"Foo prompt", u"Bar negative prompt"}));
    // The menu is aligned with the button's left edge and begins exactly at its lower edge.
    EXPECT_EQ(menu.rect.left, button.left);
    EXPECT_EQ(menu.rect.top, button.bottom);
    // Guards the index on the next line: with a selection out of range the test stops here instead
    // of reading past the vector.
    ASSERT_LT(state_->selectedSource, state_->promptSources.size());
    EXPECT_EQ(state_->promptSources[state_->selectedSource].label, u"Bar negative prompt");
    EXPECT_EQ(state_->settings.source, u"other");
    EXPECT_EQ(test::text(kIdNegativeText), u"bar words");
    EXPECT_TRUE(test::checked(135));
    EXPECT_FALSE(test::enabled(kIdCopyPrompt)) << "this source has no prompt";
}

// NovelAI's character captions: one "other" source each, listed in the menu,
// shown and copied like any other source.
TEST_F(ImageInfoTest, NovelAiCharactersAreOtherSources) {
    // Adjacent raw strings that the compiler joins into one JSON text. The cases differ on purpose
    // of coverage: the first character has an empty negative, and the second has no "centers" and
    // holds non-ASCII text.
    const std::string comment =
        R"({"prompt": "2girls, dancing", "uc": "lowres", "steps": 28, "v4_prompt": {"caption": {"base_caption": "2girls", )"
        R"("char_captions": [{"char_caption": "girl, red hair, ", "centers": [{"x": 0.3, "y": 0.5}]}, )"
        R"({"char_caption": "girl, 銀髪, "}]}}, "v4_negative_prompt": {"caption": {"base_caption": "lowres", )"
        R"("char_captions": [{"char_caption": ""}, {"char_caption": "bad hands"}]}}})";
    const std::u16string path = dir_.file(u"characters.png");
    test::writeBytes(path, fixtures::pngWithChunks({fixtures::tEXt("Software", "NovelAI"), fixtures::tEXt("Comment", comment)}));
    ASSERT_TRUE(open(path));
    // The request's own prompt is one source, and each of the two characters adds another.
    ASSERT_EQ(state_->promptSources.size(), 3u);
    EXPECT_TRUE(test::enabled(135));

    const OtherMenu menu = chooseFromOtherMenu(*state_, 1);
    EXPECT_EQ(menu.labels, (std::vector<std::u16string>{u"キャラクター1", u"キャラクター2"}));
    ASSERT_LT(state_->selectedSource, state_->promptSources.size());
    EXPECT_EQ(state_->promptSources[state_->selectedSource].label, u"キャラクター2");
    // The trailing comma and space are part of the caption and must survive, both in the box and
    // on the clipboard.
    EXPECT_EQ(test::text(kIdPromptText), u"girl, 銀髪, ");
    EXPECT_EQ(test::text(kIdNegativeText), u"bad hands");

    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdCopyPrompt, BN_CLICKED), 0);
    EXPECT_EQ(test::clipboardText(), u"girl, 銀髪, ");
    // The ten units are "girl, " with 6, the two kanji with one each, and the closing comma and
    // space with 2.
    EXPECT_EQ(test::text(kIdStatus), u"✓ コピーしました：キャラクター2 · Prompt（10字）");
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdCopyNegative, BN_CLICKED), 0);
    EXPECT_EQ(test::clipboardText(), u"bad hands");
    // The full text is the request's own, without the characters.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdCopyFull, BN_CLICKED), 0);
    EXPECT_EQ(test::clipboardText(), u"2girls, dancing\nNegative prompt: lowres\nGenerator: NovelAI\nsteps: 28\n");
}

// A click on "その他 ▾" checks the button at once; when its menu is dismissed
// without a choice, the buttons show the source still shown.
TEST_F(ImageInfoTest, DismissingTheOtherMenuShowsTheShownSourceAgain) {
    const std::u16string path = dir_.file(u"tipo.png");
    test::writeBytes(path, tipoAndOthersPng());
    ASSERT_TRUE(open(path));
    // Starts from a chosen source that is neither the first nor an "other" one, so falling back to
    // either after the dismissal would be noticed.
    routeCommand(*state_, 134, BN_CLICKED);
    ASSERT_EQ(state_->promptSources[state_->selectedSource].label, u"TIPO");
    ASSERT_TRUE(test::checked(134));

    // Created before the click for the same reason as in chooseFromOtherMenu: BM_CLICK returns
    // only when the menu is gone.
    MenuDriver dismisser(window_, [](HWND menu) { PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0); });
    SendMessageW(GetDlgItem(window_, 135), BM_CLICK, 0, 0);  // as the mouse does: checked, then BN_CLICKED
    dismisser.finish();
    ASSERT_TRUE(dismisser.sawMenu());
    EXPECT_EQ(state_->promptSources[state_->selectedSource].label, u"TIPO") << "nothing was chosen";
    EXPECT_EQ(state_->settings.source, u"tipo");
    EXPECT_TRUE(test::checked(134));
    EXPECT_FALSE(test::checked(135)) << "その他 must not look chosen";
    EXPECT_EQ(test::text(kIdPromptText), u"tipo words");
}

TEST_F(ImageInfoTest, DecodeErrorShowsInTheCaptionAndTheCanvasTips) {
    const std::u16string path = dir_.file(u"no-pixels.png");
    test::writeBytes(path, tipoAndOthersPng(false));
    ASSERT_TRUE(open(path));
    // Both checks are needed to know that this is the intended case: the text was read without
    // error and only the pixels failed.
    ASSERT_TRUE(state_->metadataError.empty());
    ASSERT_FALSE(state_->imageError.empty());
    EXPECT_EQ(test::text(kIdPreviewCaption), u"プレビューを表示できません");
    EXPECT_EQ(state_->controlTips[kIdPreviewCanvas], state_->imageError);
    EXPECT_EQ(state_->controlTips[kIdSmallCanvas], state_->imageError);
    EXPECT_FALSE(test::visible(kIdNotice)) << "information without a preview: no notice";
    EXPECT_FALSE(test::visible(kIdOpenRaw));
    // The canvas is still there and its command still arrives, so the command must cope with a
    // missing preview by itself.
    routeCommand(*state_, kIdPreviewCanvas, 0);
    EXPECT_EQ(viewerWindow(state_->viewer), nullptr) << "no preview: the viewer does not open";
}

TEST_F(ImageInfoTest, KeySettingRowsCopyTheirValueOrNameAndValue) {
    ASSERT_TRUE(open(kWebui));
    const std::vector<KeySettingRow> rows = keySettingRows(state_->currentMetadata.info);
    // Rows 1 and 2 are used below, so at least three must exist.
    ASSERT_GT(rows.size(), 2u);
    copyKeySettingValue(*state_, 1);
    EXPECT_EQ(test::clipboardText(), rows[1].value);
    EXPECT_EQ(test::text(kIdStatus),
              u"✓ コピーしました：主要設定の値（" + toWide(std::to_string(rows[1].value.size())) + u"字）");

    const HWND list = GetDlgItem(window_, kIdKeySettings);
    // LVM_SETITEMSTATE takes the row from wParam and reads only `state` and `stateMask` from the
    // structure, so the other fields can stay zero.
    LVITEMW select{};
    select.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    select.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&select));
    // Ctrl+C is sent to the list while it has the focus and copies name and value of the selected
    // row, unlike copyKeySettingValue above, which takes the value alone.
    SetFocus(list);
    test::pressKey('C', true, false, false, list);
    EXPECT_EQ(test::clipboardText(), rows[2].label + u": " + rows[2].value);
}

// --- Copying ---------------------------------------------------------------

TEST_F(ImageInfoTest, CopyReportsTheLengthAndFlashesTheButton) {
    ASSERT_TRUE(open(kWebui));
    const PromptSource& generated = state_->promptSources.front();
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdCopyPrompt, BN_CLICKED), 0);
    EXPECT_EQ(test::clipboardText(), generated.prompt);
    EXPECT_EQ(test::text(kIdStatus),
              u"✓ コピーしました：生成後 · Prompt（" + toWide(std::to_string(generated.prompt.size())) + u"字）");
    EXPECT_EQ(test::text(kIdCopyPrompt), u"✓ コピー済み");

    // A second copy inside the 1.2 s keeps the real caption to restore.
    test::pumpFor(600ms);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdCopyPrompt, BN_CLICKED), 0);
    test::pumpFor(800ms);
    EXPECT_EQ(test::text(kIdCopyPrompt), u"✓ コピー済み") << "the period restarted with the second copy";
    // The caption must be the one from before the first copy. Had the second copy saved what the
    // button showed at that moment, the check mark text would come back here and stay.
    EXPECT_TRUE(test::pumpUntil([] { return test::text(kIdCopyPrompt) == u"Promptをコピー"; }, 2s));
    EXPECT_TRUE(state_->flashedButtons.empty());

    // A refresh ends a flash at once.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdCopyFull, BN_CLICKED), 0);
    EXPECT_EQ(test::text(kIdCopyFull), u"✓ コピー済み");
    // Opening the details refreshes the page, which is the refresh meant above; no time passes
    // between the copy and the restored caption.
    routeCommand(*state_, kIdDetailsToggle, BN_CLICKED);
    EXPECT_EQ(test::text(kIdCopyFull), u"全文をコピー");
    EXPECT_TRUE(state_->flashedButtons.empty());

    // The path line copies on a double click, without a flash.
    routeCommand(*state_, kIdPathLine, STN_DBLCLK);
    EXPECT_EQ(test::clipboardText(), kWebui);
    EXPECT_EQ(test::text(kIdStatus), u"✓ コピーしました：画像パス（" + toWide(std::to_string(kWebui.size())) + u"字）");
}

TEST_F(ImageInfoTest, CopyCountsUtf16UnitsAndIgnoresEmptyTexts) {
    copyToClipboard(*state_, u"a\U0001F600b", u"テスト", kIdCopyFull);
    EXPECT_EQ(test::clipboardText(), u"a\U0001F600b");
    // Four units for three characters: the emoji lies outside the basic plane and takes a
    // surrogate pair, so 1 + 2 + 1.
    EXPECT_EQ(test::text(kIdStatus), u"✓ コピーしました：テスト（4字）");

    const std::u16string status = test::text(kIdStatus);
    // Clears the flash left by the first copy, so that the empty list checked at the end speaks
    // for the empty text alone.
    endCopyFlashes(*state_);
    copyToClipboard(*state_, u"", u"空", kIdCopyNegative);
    EXPECT_EQ(test::text(kIdStatus), status) << "an empty text changes nothing";
    EXPECT_EQ(test::text(kIdCopyNegative), u"Negativeをコピー");
    EXPECT_TRUE(state_->flashedButtons.empty());
}

TEST_F(ImageInfoTest, ClipboardHeldByAnotherWindowFailsAfterTheTenthAttempt) {
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    // The clipboard is held by a window of another thread, since a second thread is what makes
    // OpenClipboard fail here. That thread creates and destroys the window itself, because a
    // window can be destroyed only by the thread that created it.
    std::thread holder([&] {
        const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (OpenClipboard(owner)) {
            holding = true;
            while (!release) Sleep(5);
            CloseClipboard();
        }
        DestroyWindow(owner);
    });
    while (!holding) Sleep(1);
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    // The error is caught instead of ending the test, so that the holder is still released and
    // joined below.
    try {
        copyToClipboard(*state_, u"text", u"label", 0);
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // Release and join come before the checks, so that the clipboard is free again and the thread
    // has ended whatever they find.
    release = true;
    holder.join();
    EXPECT_EQ(message, "クリップボードを使用中です。");
    // Ten attempts have nine pauses between them, 9 * 10 = 90 ms, hence this lower bound and not
    // 100.
    EXPECT_GE(waited, 90ms) << "ten attempts 10 ms apart";
}

// --- Saving ----------------------------------------------------------------

TEST_F(ImageInfoTest, SaveCommandsProposeNamesAndWriteTheShownText) {
    ASSERT_TRUE(open(kWebui));
    std::u16string proposed;
    std::u16string answer;
    // Stands in for the save dialog: it records the proposed name and returns whatever `answer`
    // holds at that moment. Set `answer` before each command.
    setChooseFileHandler([&](FileDialogKind kind, const std::u16string& initialName) {
        EXPECT_EQ(kind, FileDialogKind::Save);
        proposed = initialName;
        return answer;
    });

    answer = dir_.file(u"out.prompt.txt");
    routeCommand(*state_, kCmdSavePrompt, 0);
    EXPECT_EQ(proposed, u"webui-template-hires.prompt.txt");
    const PromptSource& shown = state_->promptSources.front();
    // Compares the whole file, so the line breaks, the "Negative prompt: " separator and the UTF-8
    // encoding are all fixed by this.
    EXPECT_EQ(test::readText(answer), toUtf8(shown.prompt + u"\nNegative prompt: " + shown.negative + u"\n"));
    EXPECT_EQ(test::text(kIdStatus), u"保存しました: " + answer);

    answer = dir_.file(u"raw.txt");
    routeCommand(*state_, kCmdSaveRaw, 0);
    EXPECT_EQ(proposed, u"webui-template-hires.raw.txt");
    EXPECT_FALSE(test::readText(answer).empty());

    state_->settings.detailTab = 3;
    answer = dir_.file(u"detail.txt");
    routeCommand(*state_, kIdSaveDetail, BN_CLICKED);
    EXPECT_EQ(proposed, u"webui-template-hires.detail.txt");

    // An empty path from the handler means that the dialog was cancelled. The name is still
    // proposed, because that happens before the answer.
    answer = u"";
    routeCommand(*state_, kCmdSaveGeneration, 0);
    EXPECT_EQ(proposed, u"webui-template-hires.txt");
    EXPECT_EQ(test::text(kIdStatus), u"保存をキャンセルしました。");

    // The image itself is refused through the window's guard: status and box.
    std::u16string boxText;
    // Returns at once in place of a box that would wait for a user. The text is copied into a
    // string because a view need not stay valid after the call.
    setMessageBoxHandler([&](HWND, std::u16string_view text, std::u16string_view, UINT) {
        boxText = std::u16string(text);
        return IDOK;
    });
    answer = kWebui;
    // Sent to the window instead of calling routeCommand, so the window's own handling of the
    // error, which sets the status and shows the box, is part of the test.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdSaveGeneration, 0), 0);
    EXPECT_EQ(boxText, u"原画像と同じファイルには保存できません。別の保存先を選んでください。");
    EXPECT_EQ(test::text(kIdStatus), boxText);
}

TEST_F(ImageInfoTest, SaveMenuGreysWhatItCannotSave) {
    ASSERT_TRUE(open(kNoText));
    // Dismiss the menu from another thread once it is up, reading its items first.
    std::vector<UINT> states;
    // Reads the states while the menu is up, then ends it through its owner. Done within the
    // limit, this leaves cancelledLate() false; only the driver's own cancelling sets it.
    MenuDriver closer(window_, [&](HWND menu) {
        HMENU handle = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
        for (int item = 0; handle && item < GetMenuItemCount(handle); ++item)
            states.push_back(GetMenuState(handle, static_cast<UINT>(item), MF_BYPOSITION));
        PostMessageW(window_, WM_CANCELMODE, 0, 0);
    });
    // Blocks until the driver has closed the menu; 0 is the answer when nothing was chosen.
    EXPECT_EQ(showSaveMenu(*state_), 0);
    closer.finish();
    ASSERT_TRUE(closer.sawMenu());
    EXPECT_FALSE(closer.cancelledLate());
    // Must hold before the three entries are indexed below.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_TRUE(states[0] & MF_GRAYED) << "no generation information";
    EXPECT_TRUE(states[1] & MF_GRAYED) << "no prompt source";
    EXPECT_TRUE(states[2] & MF_GRAYED) << "no embedded text";
}

// --- The viewer ------------------------------------------------------------

TEST_F(ImageInfoTest, PreviewOpensTheViewerAndANewImageClosesIt) {
    routeCommand(*state_, kIdPreviewCanvas, 0);
    EXPECT_EQ(viewerWindow(state_->viewer), nullptr) << "no preview: nothing opens";
    ASSERT_TRUE(open(kWebui));
    // A click in the canvas itself, unlike the direct command above, so the way from the mouse to
    // the command is covered too. The short pumping lets whatever the click posted be handled.
    SendMessageW(GetDlgItem(window_, kIdPreviewCanvas), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    test::pumpFor(50ms);
    const HWND viewer = viewerWindow(state_->viewer);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(windowText(viewer), u"webui-template-hires.png — 96 × 144");
    EXPECT_EQ(GetWindow(viewer, GW_OWNER), window_);
    // No messages are pumped between this call and the next check, so the viewer has to be closed
    // inside openImage itself and not when the new image arrives.
    openImage(*state_, kNovelAi);
    EXPECT_FALSE(IsWindow(viewer)) << "opening another image closes the viewer";
    EXPECT_EQ(viewerWindow(state_->viewer), nullptr);
    // Lets the second load end before TearDown closes the window.
    ASSERT_TRUE(test::pumpUntil([&] { return !state_->isLoading; }));
}

}  // namespace
}  // namespace viewer
