// The main window: its controls as created, the common layout, DPI changes,
// painting colours, drops and hand-overs, command routing, the keyboard
// routing of the message loop, timers and the error path.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/control_ids.h"
#include "app/loader.h"
#include "app/main_paint.h"
#include "app/main_window.h"
#include "app/open_image.h"
#include "app/main_layout.h"
#include "app/copy_text.h"
#include "app/dropped_files.h"
#include "core/window_messages.h"
#include "app/info_page_geometry.h"
#include "app/settings.h"
#include "app/single_instance.h"
#include "core/ui_hooks.h"
#include "core/units.h"
#include "core/win_text.h"
#include "testing/harness.h"

namespace viewer {
namespace {

using test::TempDir;

// Each test gets its own main window, started on a fresh temporary folder, and reaches into it
// through state_. Most checks send the window a message and then compare state_, the real controls
// or painted pixels with what is expected. A failed ASSERT in SetUp makes gtest skip the test
// body, so the bodies use window_ and state_ without checking them, while TearDown still runs.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = test::startMainWindow(dir_);
        ASSERT_NE(window_, nullptr);
        state_ = mainWindowStateOf(mainWindowHandle());
        ASSERT_NE(state_, nullptr);
    }
    // The handlers go first because the tests install lambdas that capture their own locals by
    // reference, and those locals are gone by now. Closing the window can still raise a box, when
    // the settings cannot be saved for example. Some tests have closed the window already, and
    // closeMainWindow is expected to return true for them as well.
    void TearDown() override {
        setMessageBoxHandler(nullptr);
        setChooseFileHandler(nullptr);
        EXPECT_TRUE(test::closeMainWindow());
    }
    // Pumps messages until isLoading is false and returns false when the wait runs out. The state
    // is fetched anew on each poll instead of through state_, so a window that closes during the
    // wait gives null rather than a stale pointer. With no load started it returns true at once,
    // so it belongs after the call that opens an image.
    bool waitForLoad() {
        return test::pumpUntil([this] { return mainWindowStateOf(mainWindowHandle()) && !mainWindowStateOf(mainWindowHandle())->isLoading; });
    }

    // The window writes settings.ini in here. Members are destroyed after TearDown, so the folder
    // outlasts the window that uses it.
    TempDir dir_;
    HWND window_ = nullptr;
    // Taken once in SetUp and meaningful only while the window lives. Tests that close the window
    // look at mainWindowHandle() afterwards and leave this pointer alone.
    MainWindowState* state_ = nullptr;
};

// Returns UTF-16 text, so that the result compares directly with the char16_t names in the table.
// If GetClassNameW fails, the zeroed buffer gives an empty string, which matches no expected
// class.
std::u16string className(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return fromWide(name);
}

// One row per direct child of the main window. The same row feeds the order, page, class, text,
// style and font checks, so a new control needs its row at the position where it is created.
struct ExpectedControl {
    int id;
    const char16_t* className;  // as GetClassNameW reports it
    const char16_t* text;       // nullptr: not checked (a later refresh may set it)
    // For buttons and statics the low type bits are compared for equality too, so a row without a
    // type stands for type 0, a plain push button or a left-aligned static.
    DWORD style;                // bits that must be set besides WS_CHILD
    // Info and Favorites rows must appear in that page's id list in the state. A Both row belongs
    // to neither list, because the control stays visible on either tab.
    Page page;
};

// BS_PUSHLIKE lies outside BS_TYPEMASK. The type check therefore sees a plain BS_AUTORADIOBUTTON,
// and the flag check is what demands the push-button look.
constexpr DWORD kPushRadio = BS_AUTORADIOBUTTON | BS_PUSHLIKE;
constexpr DWORD kReadOnlyText = WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;
constexpr DWORD kReport = WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER;

// Creation order: children keep it as their z-order (first created on top).
const ExpectedControl kExpectedControls[] = {
    {130, u"SysTabControl32", u"", WS_TABSTOP, Page::Both},
    {112, u"Static", nullptr, SS_ENDELLIPSIS, Page::Both},
    {100, u"Button", u"開く…", WS_TABSTOP, Page::Info},
    {111, u"Static", nullptr, SS_ENDELLIPSIS | SS_NOTIFY, Page::Info},
    {147, u"Static", nullptr, SS_ENDELLIPSIS, Page::Info},
    {150, u"Static", nullptr, SS_ENDELLIPSIS, Page::Info},
    {148, u"Static", nullptr, SS_ENDELLIPSIS, Page::Info},
    {151, u"Button", u"詳細 › Rawを開く", WS_TABSTOP, Page::Info},
    {115, u"TarnwickCanvas", u"", WS_TABSTOP, Page::Info},
    {146, u"TarnwickCanvas", u"", WS_TABSTOP, Page::Info},
    {206, u"Static", nullptr, SS_ENDELLIPSIS, Page::Info},
    {110, u"SysListView32", u"", kReport, Page::Info},
    {149, u"Button", u"画像の生成情報（全文）", BS_GROUPBOX, Page::Info},
    {103, u"Button", u"全文をコピー", WS_TABSTOP, Page::Info},
    {104, u"Button", u"保存 ▾", WS_TABSTOP, Page::Info},
    {116, u"Button", u"拡大", WS_TABSTOP, Page::Info},
    {131, u"Button", u"生成後", kPushRadio | WS_TABSTOP | WS_GROUP, Page::Info},
    {132, u"Button", u"元入力 抽選前", kPushRadio | WS_TABSTOP, Page::Info},
    {133, u"Button", u"Hires", kPushRadio | WS_TABSTOP, Page::Info},
    {134, u"Button", u"TIPO", kPushRadio | WS_TABSTOP, Page::Info},
    {135, u"Button", u"その他 ▾", kPushRadio | WS_TABSTOP, Page::Info},
    {136, u"Button", u"1面", kPushRadio | WS_TABSTOP | WS_GROUP, Page::Info},
    {137, u"Button", u"並べる", kPushRadio | WS_TABSTOP, Page::Info},
    {138, u"Button", u"☆ 登録", WS_TABSTOP, Page::Info},
    {108, u"Edit", nullptr, kReadOnlyText, Page::Info},
    {109, u"Edit", nullptr, kReadOnlyText, Page::Info},
    {119, u"Edit", nullptr, kReadOnlyText, Page::Info},
    {120, u"Edit", nullptr, kReadOnlyText, Page::Info},
    {144, u"Edit", nullptr, kReadOnlyText, Page::Info},
    {201, u"Static", nullptr, SS_ENDELLIPSIS, Page::Info},
    {202, u"Static", nullptr, SS_ENDELLIPSIS, Page::Info},
    {203, u"Static", nullptr, SS_ENDELLIPSIS, Page::Info},
    {204, u"Static", nullptr, SS_ENDELLIPSIS, Page::Info},
    {101, u"Button", u"Promptをコピー", WS_TABSTOP, Page::Info},
    {102, u"Button", u"Negativeをコピー", WS_TABSTOP, Page::Info},
    {121, u"Button", u"Promptをコピー", WS_TABSTOP, Page::Info},
    {122, u"Button", u"Negativeをコピー", WS_TABSTOP, Page::Info},
    {139, u"Button", nullptr, WS_TABSTOP, Page::Info},
    {140, u"Button", u"主要設定", kPushRadio | WS_TABSTOP | WS_GROUP, Page::Info},
    {141, u"Button", u"拡張情報", kPushRadio | WS_TABSTOP, Page::Info},
    {142, u"Button", u"ワイルドカード", kPushRadio | WS_TABSTOP, Page::Info},
    {143, u"Button", u"Raw", kPushRadio | WS_TABSTOP, Page::Info},
    {145, u"Button", u"このタブを保存…", WS_TABSTOP, Page::Info},
    {300, u"Edit", u"", WS_TABSTOP | ES_AUTOHSCROLL, Page::Favorites},
    {304, u"ComboBox", nullptr, WS_TABSTOP | CBS_DROPDOWNLIST, Page::Favorites},
    {305, u"Button", u"＋ 新規", WS_TABSTOP, Page::Favorites},
    {306, u"Button", u"＋ 分類を作る", WS_TABSTOP, Page::Favorites},
    // An empty list box drops WS_VSCROLL while it hides its scroll bar.
    {301, u"ListBox", u"", WS_TABSTOP | LBS_NOTIFY, Page::Favorites},
    {302, u"ComboBox", nullptr, WS_TABSTOP | CBS_DROPDOWNLIST, Page::Favorites},
    {303, u"SysListView32", u"", kReport, Page::Favorites},
    {322, u"Static", u"名前", SS_LEFT, Page::Favorites},
    {323, u"Static", u"分類", SS_LEFT, Page::Favorites},
    {307, u"Edit", nullptr, WS_TABSTOP | ES_AUTOHSCROLL, Page::Favorites},
    {308, u"ComboBox", nullptr, WS_TABSTOP | CBS_DROPDOWN, Page::Favorites},
    {309, u"Edit", nullptr, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, Page::Favorites},
    {310, u"Edit", nullptr, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, Page::Favorites},
    {319, u"Static", nullptr, SS_ENDELLIPSIS, Page::Favorites},
    {318, u"Static", nullptr, SS_ENDELLIPSIS, Page::Favorites},
    {320, u"Static", nullptr, SS_ENDELLIPSIS, Page::Favorites},
    {321, u"Static", nullptr, SS_ENDELLIPSIS, Page::Favorites},
    {311, u"Button", nullptr, WS_TABSTOP, Page::Favorites},
    {312, u"Button", u"Negativeをコピー", WS_TABSTOP, Page::Favorites},
    {313, u"Button", u"保存", WS_TABSTOP, Page::Favorites},
    {314, u"Button", u"元に戻す", WS_TABSTOP, Page::Favorites},
    {315, u"Button", u"複製", WS_TABSTOP, Page::Favorites},
    {316, u"Button", u"削除…", WS_TABSTOP, Page::Favorites},
    {317, u"Button", u"お気に入りへ取り込む（元txtは残す）", WS_TABSTOP, Page::Favorites},
};

// Goes through the table once, checking each control on its own and collecting three id lists on
// the way. These are compared at the end with the real z-order and with the two page lists in the
// state, so a control that is missing from the table, or stands in the wrong place, fails there.
TEST_F(MainWindowTest, EveryControlExistsWithItsClassTextStyleAndPageInCreationOrder) {
    std::vector<int> order;
    // GW_CHILD gives the child at the top of the z-order and GW_HWNDNEXT goes downwards. Only
    // direct children are visited, so the edit box inside a drop-down combo box does not turn up
    // as an extra id.
    for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        order.push_back(GetDlgCtrlID(child));
    }
    std::vector<int> wantOrder;
    std::vector<int> wantInfo;
    std::vector<int> wantFavorites;
    for (const ExpectedControl& want : kExpectedControls) {
        wantOrder.push_back(want.id);
        if (want.page == Page::Info) wantInfo.push_back(want.id);
        if (want.page == Page::Favorites) wantFavorites.push_back(want.id);

        HWND have = control(*state_, want.id);
        // Fatal, because the style, text and class queries below would tell nothing about a null
        // handle.
        ASSERT_NE(have, nullptr) << want.id;
        EXPECT_EQ(className(have), want.className) << want.id;
        if (want.text) {
            EXPECT_EQ(windowText(have), want.text) << want.id;
        }
        const DWORD style = static_cast<DWORD>(GetWindowLongW(have, GWL_STYLE));
        // Of each radio group only the checked button is a tab stop, so Tab
        // enters the group once and the arrow keys move inside it; the
        // creation style gives every button WS_TABSTOP.
        DWORD wantStyle = want.style;
        // The low style bits have another meaning in each window class, so the class name has to
        // agree too. In a list view, for instance, the same bits hold LVS_REPORT and
        // LVS_SINGLESEL.
        const bool radio = (want.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON && className(have) == u"Button";
        if (radio) {
            wantStyle &= ~WS_TABSTOP;
            const bool isChecked = SendMessageW(have, BM_GETCHECK, 0, 0) == BST_CHECKED;
            EXPECT_EQ((style & WS_TABSTOP) != 0, isChecked) << want.id << (isChecked ? ": checked" : ": unchecked");
        }
        // Masking with the wanted bits first lets the control have further styles, such as
        // WS_VISIBLE, that the table does not mention. A wanted WS_TABSTOP gives the mask
        // 0x40010000 with WS_CHILD, and both bits must survive it.
        EXPECT_EQ(style & (wantStyle | WS_CHILD), wantStyle | WS_CHILD) << want.id;
        // The type of a button or static is a number in the low bits, not a
        // set of flags: BS_DEFPUSHBUTTON holds every bit of BS_PUSHBUTTON (none)
        // and SS_CENTER every bit of SS_LEFT, so only equality tells them apart.
        if (className(have) == u"Button") {
            EXPECT_EQ(style & BS_TYPEMASK, want.style & BS_TYPEMASK) << want.id << ": button type";
        } else if (className(have) == u"Static") {
            EXPECT_EQ(style & SS_TYPEMASK, want.style & SS_TYPEMASK) << want.id << ": static type";
        }
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(have, GWL_EXSTYLE));
        // The comparison below works in both directions: text boxes and canvases must have the
        // sunken edge, and a button, static, list or combo box with one fails.
        const bool sunken = className(have) == u"Edit" || className(have) == u"TarnwickCanvas";
        EXPECT_EQ((exStyle & WS_EX_CLIENTEDGE) != 0, sunken) << want.id;
        if (className(have) == u"Edit") {
            // An edit control stops typing at roughly 32,000 characters unless EM_SETLIMITTEXT
            // raises the limit. Every edit box in the table must report the raised one, the
            // single-line boxes included.
            EXPECT_EQ(SendMessageW(have, EM_GETLIMITTEXT, 0, 0), static_cast<LRESULT>(12 * kMiB)) << want.id;
        }
    }
    EXPECT_EQ(order, wantOrder);
    // Vectors compare element by element, so the page lists must hold their ids in creation order
    // and not merely the right set.
    EXPECT_EQ(state_->infoPageControls, wantInfo);
    EXPECT_EQ(state_->favoritesPageControls, wantFavorites);
    EXPECT_EQ(test::text(kIdStatus), u"画像を選択してください。Alt+P / Alt+N コピー · Ctrl+D 表示切替");
}

TEST_F(MainWindowTest, TabsListColumnsComboAndCueBannerAreFilled) {
    HWND tabs = control(*state_, kIdTabs);
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    const char16_t* tabTexts[] = {u"画像の情報", u"お気に入り"};
    for (int i = 0; i < 2; ++i) {
        wchar_t buffer[32] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 32;
        SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(fromWide(buffer), tabTexts[i]);
    }

    struct Columns {
        int id;
        std::vector<std::u16string> titles;
    };
    // Titles are listed in column order, and their number also serves as the expected number of
    // columns.
    const Columns lists[] = {
        {kIdKeySettings, {u"主要設定", u"値（ダブルクリックでコピー）"}},
        {kIdFavoritesList, {u"種類", u"名前", u"出所", u"先頭部分"}},
    };
    for (const Columns& list : lists) {
        HWND view = control(*state_, list.id);
        for (std::size_t i = 0; i < list.titles.size(); ++i) {
            wchar_t buffer[64] = {};
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT;
            column.pszText = buffer;
            column.cchTextMax = 64;
            ASSERT_TRUE(SendMessageW(view, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column))) << list.id;
            EXPECT_EQ(fromWide(buffer), list.titles[i]) << list.id;
        }
        // Asks for the column just past the last title, which must not exist: index 2 for the
        // settings list with its two titles, index 4 for the favorites list. Only the width is
        // requested, so no text buffer is needed.
        LVCOLUMNW extra{};
        extra.mask = LVCF_WIDTH;
        EXPECT_FALSE(SendMessageW(view, LVM_GETCOLUMNW, list.titles.size(), reinterpret_cast<LPARAM>(&extra))) << list.id;
        const LRESULT ex = SendMessageW(view, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
        EXPECT_EQ(ex & (LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT), LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    }

    HWND sort = control(*state_, kIdSort);
    ASSERT_EQ(SendMessageW(sort, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(sort, CB_GETCURSEL, 0, 0), 0);
    // CB_GETLBTEXT takes no buffer size, so the buffer has to be large enough for the entry, here
    // three characters and the NUL.
    wchar_t item[16] = {};
    SendMessageW(sort, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(fromWide(item), u"更新順");

    wchar_t cue[64] = {};
    // This message takes the buffer in wParam and its size in lParam, unlike the item and column
    // queries above, which pass a structure in lParam.
    SendMessageW(control(*state_, kIdSearch), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64);
    EXPECT_EQ(fromWide(cue), u"名前・本文・分類を検索 (Ctrl+F)");
}

// A control that was never given a font answers WM_GETFONT with null. GetObjectW then fills
// nothing in and the zeroed LOGFONTW comes back, so the caller's check of the face name fails.
LOGFONTW fontOf(HWND window) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof(font), &font);
    return font;
}

TEST_F(MainWindowTest, ChildrenShareTheUiFontAndTheTooltipIsSetUp) {
    for (const ExpectedControl& want : kExpectedControls) {
        if (std::u16string(want.className) == u"TarnwickCanvas") continue;  // draws no text
        const LOGFONTW font = fontOf(control(*state_, want.id));
        EXPECT_EQ(fromWide(font.lfFaceName), u"Yu Gothic UI") << want.id;
        // A negative lfHeight asks for the character height without internal leading. The font is
        // 14 units high at 96 DPI, so -14 is expected there and -21 at 144 DPI.
        EXPECT_EQ(font.lfHeight, -MulDiv(14, state_->windowDpi, 96)) << want.id;
        EXPECT_EQ(font.lfWeight, FW_NORMAL) << want.id;
    }
    ASSERT_NE(state_->tooltip, nullptr);
    EXPECT_EQ(className(state_->tooltip), u"tooltips_class32");
    // The tooltip is a popup owned by the main window and not a child of it. It is therefore
    // absent from the control table and the z-order walk, and is reached through the state
    // instead.
    EXPECT_EQ(GetWindow(state_->tooltip, GW_OWNER), window_);
    // Setting a maximum width is what makes a tooltip break long text into several lines; without
    // one it stays on a single line.
    EXPECT_EQ(SendMessageW(state_->tooltip, TTM_GETMAXTIPWIDTH, 0, 0), 700);
    EXPECT_TRUE(GetWindowLongW(state_->tooltip, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// Converts the client area from pixels to 96-DPI units, the units the layout is written in, so the
// expected positions hold on any display. A client area 1500 pixels wide at 144 DPI comes out as
// 1000. MulDiv rounds to the nearest unit.
RECT clientDip(HWND window, int dpi) {
    RECT client;
    GetClientRect(window, &client);
    return {0, 0, MulDiv(client.right, 96, dpi), MulDiv(client.bottom, 96, dpi)};
}

// Takes position and size instead of two corners. The checks are not fatal, so one wrong rectangle
// reports every side that is off, each with its label.
void expectRect(const RECT& have, int x, int y, int width, int height, const char* what) {
    EXPECT_EQ(have.left, x) << what;
    EXPECT_EQ(have.top, y) << what;
    EXPECT_EQ(have.right - have.left, width) << what;
    EXPECT_EQ(have.bottom - have.top, height) << what;
}

TEST_F(MainWindowTest, TabSwitchShowsOnlyThatPageAndTheCommonControlsStayInPlace) {
    SetWindowPos(window_, nullptr, 0, 0, 1000, 800, SWP_NOMOVE | SWP_NOZORDER);
    // The 1000 by 800 above is the outer size, frame and caption included, so the expected widths
    // are derived from the measured client area. With a client width of 980 the tabs must be 960
    // wide, 10 in from either side.
    const RECT client = clientDip(window_, state_->windowDpi);
    expectRect(test::rectDip(kIdTabs), 10, 8, client.right - 20, 30, "tabs");
    // The status line starts 27 above the bottom edge and is 22 high, which leaves a margin of 5
    // below it.
    expectRect(test::rectDip(kIdStatus), 10, client.bottom - 27, client.right - 20, 22, "status");
    EXPECT_TRUE(test::visible(kIdPromptText));
    EXPECT_FALSE(test::visible(kIdFavoritesList));

    SendMessageW(window_, WM_COMMAND, kCmdSwitchTab, 0);
    EXPECT_EQ(state_->currentTab, 1);
    // The command changes the page from the program's side, so the tab control has to be told as
    // well; otherwise the highlighted tab and the shown page would disagree.
    EXPECT_EQ(SendMessageW(control(*state_, kIdTabs), TCM_GETCURSEL, 0, 0), 1);
    for (int id : state_->infoPageControls) EXPECT_FALSE(test::visible(id)) << id;
    EXPECT_TRUE(test::visible(kIdFavoritesList));
    EXPECT_TRUE(test::visible(kIdStatus));
    EXPECT_TRUE(test::visible(kIdTabs));

    // The tab control's own notification switches back.
    SendMessageW(control(*state_, kIdTabs), TCM_SETCURSEL, 0, 0);
    // TCM_SETCURSEL moves the selection without sending TCN_SELCHANGE. The notification is built
    // by hand here, just as the control sends it after a click.
    NMHDR change{control(*state_, kIdTabs), static_cast<UINT_PTR>(kIdTabs), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(window_, WM_NOTIFY, kIdTabs, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(state_->currentTab, 0);
    for (int id : state_->favoritesPageControls) EXPECT_FALSE(test::visible(id)) << id;
}

// Computes the geometry a second time from the measured client size and compares it with where the
// real windows ended up. This catches a control that the layout forgets to move, shows on the
// wrong page or scales wrongly, but not a mistake in the geometry functions, since both sides use
// them.
TEST_F(MainWindowTest, BothPagesPlaceEveryControlWhereTheirGeometrySays) {
    openImage(*state_, test::samplePath("webui-template-hires.png"));
    ASSERT_TRUE(waitForLoad());
    for (int tab : {0, 1}) {
        selectTab(*state_, tab);
        const RECT client = clientDip(window_, state_->windowDpi);
        PageGeometry geometry;
        if (tab == 0) {
            // These inputs must describe the window as it is after the sample has loaded. Fields
            // not set here keep their defaults, so an input whose value differs from its default
            // at this point has to be added, or the comparison fails.
            InfoPageInput in;
            in.w = client.right;
            in.h = client.bottom;
            in.hasPreview = true;
            in.hasInfo = true;
            in.selectedKind = 0;
            geometry = infoPageGeometry(in);
        } else {
            geometry = favoritesPageGeometry({static_cast<int>(client.right), static_cast<int>(client.bottom)});
        }
        for (const Placement& p : geometry.controls) {
            EXPECT_EQ(test::visible(p.id), p.shown) << "tab " << tab << " control " << p.id;
            // For a hidden control only the visibility counts; its old position may be anything.
            if (!p.shown) continue;
            // A combo box is as high as its edit part (the height it is given is the
            // drop-down's), and a list box rounds its height down to whole rows.
            const bool ownHeight = p.id == kIdSort || p.id == kIdCategoryCombo || p.id == kIdFavoriteCategory ||
                                   p.id == kIdCategoryList;
            const RECT have = test::rectDip(p.id);
            EXPECT_EQ(have.left, p.x) << p.id;
            EXPECT_EQ(have.top, p.y) << p.id;
            EXPECT_EQ(have.right - have.left, p.width) << p.id;
            if (!ownHeight) {
                EXPECT_EQ(have.bottom - have.top, p.height) << p.id;
            }
        }
        // The text box sits 35 below the top of its card, leaving room for the title band, and the
        // button starts 142 left of the card's right edge. A card at x 10 and 480 wide has its
        // button at 10 + 480 - 142 = 348.
        for (const CardPlacement& c : geometry.cards) {
            EXPECT_EQ(test::visible(c.textId), c.shown) << c.textId;
            if (!c.shown) continue;
            const RECT text = test::rectDip(c.textId);
            EXPECT_EQ(text.left, c.x) << c.textId;
            EXPECT_EQ(text.top, c.y + 35) << c.textId;
            const RECT button = test::rectDip(c.buttonId);
            EXPECT_EQ(button.left, c.x + c.width - 142) << c.buttonId;
        }
        // The state keeps entries only for the cards that are shown, since painting goes by that
        // list and a hidden card in it would be drawn without its text box.
        EXPECT_EQ(state_->textCards.size(),
                  static_cast<std::size_t>(std::count_if(geometry.cards.begin(), geometry.cards.end(),
                                                         [](const CardPlacement& c) { return c.shown; })));
    }
}

TEST_F(MainWindowTest, DpiChangeReplacesTheFontScalesTheLayoutAndTheMinimumSize) {
    MINMAXINFO before{};
    // Windows sends this message to ask for the size limits. The minimum is kept in 96-DPI units
    // and scaled for each answer: 720 by 560 at 96 DPI becomes 1080 by 840 at 144.
    SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&before));
    EXPECT_EQ(before.ptMinTrackSize.x, MulDiv(720, state_->windowDpi, 96));
    EXPECT_EQ(before.ptMinTrackSize.y, MulDiv(560, state_->windowDpi, 96));

    // In screen coordinates and for the whole window, frame included. The window has to take over
    // exactly this rectangle, which is why it is compared with GetWindowRect below.
    RECT suggested{40, 30, 40 + 1500, 30 + 1200};
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(state_->windowDpi, 144);
    RECT outer;
    GetWindowRect(window_, &outer);
    expectRect(outer, 40, 30, 1500, 1200, "suggested rectangle");
    for (const ExpectedControl& want : kExpectedControls) {
        if (std::u16string(want.className) == u"TarnwickCanvas") continue;
        EXPECT_EQ(fontOf(control(*state_, want.id)).lfHeight, -21) << want.id;
    }
    RECT tabs;
    GetWindowRect(control(*state_, kIdTabs), &tabs);
    // Maps the two corners of the rectangle in one call, from the screen to the client area. The
    // values below are then the 96-DPI layout times 1.5: 10, 8 and 30 become 15, 12 and 45.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&tabs), 2);
    EXPECT_EQ(tabs.left, 15);
    EXPECT_EQ(tabs.top, 12);
    EXPECT_EQ(tabs.bottom - tabs.top, 45);
    MINMAXINFO after{};
    SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&after));
    EXPECT_EQ(after.ptMinTrackSize.x, 1080);
    EXPECT_EQ(after.ptMinTrackSize.y, 840);
}

TEST_F(MainWindowTest, CopyDataIsAcceptedOnlyWellFormed) {
    const std::u16string path = test::samplePath("no-text.png");
    std::vector<char16_t> good(path.begin(), path.end());
    good.push_back(u'\0');
    std::vector<char16_t> noNul(path.begin(), path.end());
    // 32,769 units make 65,538 bytes, one unit over the largest accepted size. The data does end
    // in a NUL, so the size alone is the reason for refusing it.
    std::vector<char16_t> huge(32769, u'a');
    huge.back() = u'\0';
    struct Case {
        const char* name;
        ULONG_PTR dwData;
        const void* data;
        DWORD bytes;
        LRESULT want;
    };
    // The well-formed case has to stay last. Each refused case also checks that no image path was
    // set, which would fail once a message had been accepted.
    const Case cases[] = {
        {"odd length 1", 1, good.data(), 1, 0},
        {"odd length 3", 1, good.data(), 3, 0},
        {"65,538 bytes", 1, huge.data(), 65538, 0},
        {"no terminating NUL", 1, noNul.data(), static_cast<DWORD>(noNul.size() * 2), 0},
        {"other dwData", 2, good.data(), static_cast<DWORD>(good.size() * 2), 0},
        {"no data", 1, nullptr, 4, 0},
        {"well formed", 1, good.data(), static_cast<DWORD>(good.size() * 2), 1},
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT copy{c.dwData, c.bytes, const_cast<void*>(c.data)};
        EXPECT_EQ(SendMessageW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), c.want) << c.name;
        if (c.want == 0) {
            EXPECT_TRUE(state_->currentImagePath.empty()) << c.name;
        }
    }
    EXPECT_EQ(state_->currentImagePath, path);
    // The message is answered while the load is still running, so the sending process does not
    // wait for the image.
    EXPECT_TRUE(state_->isLoading);
    EXPECT_TRUE(waitForLoad());

    // Eight bytes are the four units a, NUL, b, NUL. The last unit is a NUL, so the data is
    // accepted, and the path still ends at the first one.
    EXPECT_EQ(imagePathFromCopyData(1, u"a\0b\0", 8), u"a") << "the text runs to its first NUL";
    // 32,768 units are exactly 65,536 bytes. One of them is the terminating NUL, which leaves a
    // path of 32,767 characters.
    std::vector<char16_t> longest(32768, u'a');
    longest.back() = u'\0';
    const std::optional<std::u16string> accepted = imagePathFromCopyData(1, longest.data(), 65536);
    ASSERT_TRUE(accepted.has_value()) << "65,536 bytes is the largest accepted size";
    EXPECT_EQ(accepted->size(), 32767u);
}

using test::makeDrop;

TEST_F(MainWindowTest, DroppingThreeFilesOpensOnlyTheFirst) {
    // Starts from the favorites tab, as otherwise the check for the return to the image tab would
    // pass without anything having happened.
    SendMessageW(window_, WM_COMMAND, kCmdSwitchTab, 0);
    const std::vector<std::u16string> files = {test::samplePath("no-text.png"),
                                               test::samplePath("webui-template-hires.png"),
                                               test::samplePath("novelai.png")};
    // The window takes over the drop's memory and frees it, so the test must not free the handle
    // itself.
    SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(makeDrop(files)), 0);
    EXPECT_EQ(state_->currentImagePath, files[0]);
    EXPECT_EQ(state_->currentTab, 0) << "opening returns to the image-information tab";
    EXPECT_EQ(test::text(kIdStatus), u"画像と生成情報を読み取り中…");
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(state_->currentImagePath, files[0]);
}

TEST_F(MainWindowTest, DropIsFreedWhateverItHolds) {
    // DragFinish frees the drop's global memory; a freed handle has no flags.
    const std::vector<std::u16string> files = {test::samplePath("no-text.png"), test::samplePath("novelai.png")};
    HGLOBAL two = makeDrop(files);
    EXPECT_EQ(takeFirstDroppedPath(static_cast<HDROP>(two)), files[0]);
    EXPECT_EQ(GlobalFlags(two), static_cast<UINT>(GMEM_INVALID_HANDLE));
    HGLOBAL none = makeDrop({});
    EXPECT_EQ(takeFirstDroppedPath(static_cast<HDROP>(none)), u"");
    EXPECT_EQ(GlobalFlags(none), static_cast<UINT>(GMEM_INVALID_HANDLE)) << "an empty drop is freed too";
}

TEST_F(MainWindowTest, OpenCommandUsesTheFileChooser) {
    std::vector<FileDialogKind> asked;
    std::u16string answer;
    // The answer is captured by reference, so the same handler can play a cancelled dialog first,
    // with an empty path, and a chosen file afterwards.
    setChooseFileHandler([&](FileDialogKind kind, const std::u16string&) {
        asked.push_back(kind);
        return answer;
    });
    SendMessageW(window_, WM_COMMAND, kIdOpenButton, 0);
    EXPECT_TRUE(state_->currentImagePath.empty()) << "a cancelled dialog opens nothing";
    EXPECT_FALSE(state_->isLoading);

    answer = test::samplePath("webui-template-hires.png");
    test::pressKey('O', true);  // Ctrl+O goes the same way
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], FileDialogKind::Open);
    EXPECT_EQ(state_->currentImagePath, answer);
    EXPECT_TRUE(waitForLoad());
}

TEST_F(MainWindowTest, ViewCommandsChangeTheSettingsAndPairedNeedsTwoSources) {
    SendMessageW(window_, WM_COMMAND, kCmdToggleView, 0);
    EXPECT_FALSE(state_->settings.paired) << "no sources: the paired view stays off";

    // The four detail buttons have consecutive ids from 140 on, and the tab index is the distance
    // from the first: 142 - 140 = 2. Choosing a tab also opens the details when they are closed.
    SendMessageW(window_, WM_COMMAND, 142, 0);
    EXPECT_EQ(state_->settings.detailTab, 2);
    EXPECT_TRUE(state_->settings.details);
    SendMessageW(window_, WM_COMMAND, kIdDetailsToggle, 0);
    EXPECT_FALSE(state_->settings.details);
    SendMessageW(window_, WM_COMMAND, kIdOpenRaw, 0);
    EXPECT_EQ(state_->settings.detailTab, 3);
    EXPECT_TRUE(state_->settings.details);

    openImage(*state_, test::samplePath("webui-template-hires.png"));
    ASSERT_TRUE(waitForLoad());
    ASSERT_GE(state_->promptSources.size(), 2u) << "the sample carries a template";
    ASSERT_EQ(state_->selectedSource, 0u);
    // Pairing while source 0 is selected moves the selection to 1, because the left pane already
    // shows the generated prompt. The stored setting follows with the key of that source, not its
    // index.
    test::pressKey('D', true);
    EXPECT_TRUE(state_->settings.paired);
    EXPECT_EQ(state_->selectedSource, 1u) << "the right pane needs a source other than the generated one";
    EXPECT_EQ(state_->settings.source, state_->promptSources[1].key);
    test::pressKey('D', true);
    EXPECT_FALSE(state_->settings.paired);
    EXPECT_EQ(state_->selectedSource, 1u) << "the single view keeps the choice";

    SendMessageW(window_, WM_COMMAND, kIdSourceFirst, 0);
    EXPECT_EQ(state_->selectedSource, 0u);
    EXPECT_EQ(state_->settings.source, u"generated");
}

TEST_F(MainWindowTest, FocusedTextBoxIsRememberedUntilAnImageOpens) {
    // Built as a real focus notification: the code in the high word of wParam, the id in the low
    // word and the control's handle in lParam.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdNegativeText, EN_SETFOCUS),
                 reinterpret_cast<LPARAM>(control(*state_, kIdNegativeText)));
    EXPECT_EQ(state_->lastFocusedText, control(*state_, kIdNegativeText));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdSearch, EN_SETFOCUS), reinterpret_cast<LPARAM>(control(*state_, kIdSearch)));
    EXPECT_EQ(state_->lastFocusedText, control(*state_, kIdNegativeText)) << "only the five text boxes count";
    openImage(*state_, test::samplePath("no-text.png"));
    // Checked before the wait, since opening clears the remembered box at once and not when the
    // load ends.
    EXPECT_EQ(state_->lastFocusedText, nullptr);
    EXPECT_TRUE(waitForLoad());
}

TEST_F(MainWindowTest, FlashedButtonGetsItsLabelBackOnItsTimerOrAtOnce) {
    // Sets up by hand what a copy leaves behind: the original label stored under the button's id,
    // the copied label on the button, and a timer that has the button's id as its own.
    state_->flashedButtons[kIdCopyFull] = u"全文をコピー";
    state_->flashedButtons[kIdCopyPrompt] = u"Promptをコピー";
    setControlText(*state_, kIdCopyFull, kCopiedLabel);
    setControlText(*state_, kIdCopyPrompt, kCopiedLabel);
    SetTimer(window_, kIdCopyFull, 30, nullptr);
    // A minute is long enough that this timer does not fire here, so the second label can only
    // come back through endCopyFlashes.
    SetTimer(window_, kIdCopyPrompt, 60000, nullptr);
    SendMessageW(window_, WM_TIMER, 999, 0);  // not a flash: ignored
    EXPECT_TRUE(test::pumpUntil([] { return test::text(kIdCopyFull) == u"全文をコピー"; }));
    EXPECT_EQ(state_->flashedButtons.count(kIdCopyFull), 0u);
    EXPECT_EQ(test::text(kIdCopyPrompt), kCopiedLabel);
    endCopyFlashes(*state_);
    EXPECT_EQ(test::text(kIdCopyPrompt), u"Promptをコピー");
    EXPECT_TRUE(state_->flashedButtons.empty());
}

// A 32-bit top-down DIB to paint into and read back.
struct Canvas {
    Canvas(int width, int height) : width(width) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, so that at() can count rows
        // downwards from the start of the bits. Rows of 32-bit pixels need no padding.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The bitmap that came with the DC is kept, because ours has to be selected out again
        // before it can be deleted.
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Each pixel is stored as blue, green, red and an unused byte, hence the reversed indices. In
    // a canvas 100 wide, at(3, 2) reads from byte (2 * 100 + 3) * 4 = 812. There is no range
    // check: x and y must lie inside the canvas.
    COLORREF at(int x, int y) const {
        const auto* p = static_cast<const std::uint8_t*>(bits) + (static_cast<std::size_t>(y) * width + x) * 4;
        return RGB(p[2], p[1], p[0]);
    }
    int width;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    void* bits = nullptr;
};

TEST_F(MainWindowTest, PaintingFillsCardsAccentStripsAndTheNoticeBand) {
    openImage(*state_, test::samplePath("webui-template-hires.png"));
    ASSERT_TRUE(waitForLoad());
    ASSERT_FALSE(state_->textCards.empty());
    RECT client;
    GetClientRect(window_, &client);
    Canvas canvas(client.right, client.bottom);
    // Has the window paint into our DC, so the result does not depend on what covers it on the
    // screen. PRF_CLIENT without PRF_CHILDREN leaves the controls out, so the pixels read back are
    // the main window's own painting.
    SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc), PRF_CLIENT);
    const TextCard card = state_->textCards.back();
    EXPECT_EQ(canvas.at(card.rect.left + 1, card.rect.top + 1), card.accent) << "accent strip";
    EXPECT_EQ(canvas.at(card.rect.left + 20, card.rect.top + 1), kCardColor) << "header band";
    EXPECT_EQ(canvas.at(1, 1), GetSysColor(COLOR_BTNFACE)) << "background";

    // An entry in flashedButtons is all the painting looks at to colour a card's strip. The label
    // is made up, so the entry is removed again below before anything could put it on the button.
    state_->flashedButtons[card.buttonId] = u"label";
    SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc), PRF_CLIENT);
    EXPECT_EQ(canvas.at(card.rect.left + 1, card.rect.top + 1), kFlashAccentColor) << "flashed strip";
    state_->flashedButtons.clear();

    // A metadata error shows the notice band in red.
    state_->metadataError = u"読めません";
    // Setting the error text alone changes nothing on the screen; the layout decides whether the
    // notice is shown and makes room for it.
    layoutMainWindow(*state_);
    ASSERT_TRUE(test::visible(kIdNotice));
    SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc), PRF_CLIENT);
    RECT band;
    GetWindowRect(control(*state_, kIdNotice), &band);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&band), 2);
    EXPECT_EQ(canvas.at(band.left + 2, band.top + 2), kErrorBackColor);
}

TEST_F(MainWindowTest, ControlColoursFollowTheControl) {
    Canvas canvas(4, 4);
    struct Case {
        int id;
        COLORREF back;
        COLORREF textColor;
        bool error;
    };
    const Case cases[] = {
        {kIdPromptTitle, kCardColor, GetSysColor(COLOR_WINDOWTEXT), false},
        {kIdFavoriteNegativeTitle, kCardColor, GetSysColor(COLOR_WINDOWTEXT), false},
        {kIdNotice, kHintBackColor, kHintTextColor, false},
        {kIdNotice, kErrorBackColor, kErrorTextColor, true},
        {kIdPromptText, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT), false},
        {kIdStatus, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOWTEXT), false},
    };
    // One DC serves all the cases and keeps its colours in between, so a control for which the
    // handler sets nothing shows up with the colours of the case before it. The notice is asked
    // twice, and only the error text differs.
    for (const Case& c : cases) {
        if (c.error) {
            state_->metadataError = u"x";
        } else {
            state_->metadataError.clear();
        }
        const LRESULT brush =
            SendMessageW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.dc), reinterpret_cast<LPARAM>(control(*state_, c.id)));
        EXPECT_NE(brush, 0) << c.id;
        EXPECT_EQ(GetBkColor(canvas.dc), c.back) << c.id;
        EXPECT_EQ(GetTextColor(canvas.dc), c.textColor) << c.id;
        EXPECT_EQ(GetBkMode(canvas.dc), OPAQUE) << c.id;
    }
    state_->metadataError.clear();
}

// Records the commands that reach the main window while it is installed.
class CommandSpy {
public:
    // Puts its own window procedure in front of the window's. Only one spy may exist at a time,
    // since the procedure finds it through the static active_, which is set before the swap so
    // that the first message already sees it.
    explicit CommandSpy(HWND window) : window_(window) {
        active_ = this;
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CommandSpy::procedure)));
    }
    CommandSpy(const CommandSpy&) = delete;
    CommandSpy& operator=(const CommandSpy&) = delete;
    // Puts the old procedure back before clearing active_; in the other order a message in between
    // would go through a null pointer. The spy therefore has to end while its window still exists.
    ~CommandSpy() {
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        active_ = nullptr;
    }
    std::vector<int> commands;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Commands sent by the message loop have no control handle in lParam. Notifications from
        // controls do, such as EN_SETFOCUS when the focus moves, and would clutter the record.
        // Every message is passed on, so the recorded commands are carried out too.
        if (message == WM_COMMAND && lParam == 0) active_->commands.push_back(LOWORD(wParam));
        return CallWindowProcW(active_->previous_, window, message, wParam, lParam);
    }
    static inline CommandSpy* active_ = nullptr;
    HWND window_;
    WNDPROC previous_;
};

TEST_F(MainWindowTest, KeyboardShortcutsReachTheirCommandsOnEachTab) {
    // An empty path means cancelled, so Ctrl+O can run its command without a real dialog stopping
    // the test.
    setChooseFileHandler([](FileDialogKind, const std::u16string&) { return std::u16string(); });
    struct Case {
        const char* name;
        int tab;
        unsigned key;
        bool ctrl, shift, alt;
        int want;  // 0: no command
    };
    const Case cases[] = {
        {"Ctrl+O", 0, 'O', true, false, false, kIdOpenButton},
        {"Ctrl+S info", 0, 'S', true, false, false, kCmdSaveGeneration},
        {"Ctrl+S favorites", 1, 'S', true, false, false, kIdFavoriteSave},
        {"Ctrl+Shift+C", 0, 'C', true, true, false, kIdCopyFull},
        {"Ctrl+B", 0, 'B', true, false, false, kIdRegister},
        {"Ctrl+B favorites", 1, 'B', true, false, false, 0},
        {"Ctrl+3", 0, '3', true, false, false, 133},
        {"Ctrl+1 favorites", 1, '1', true, false, false, 0},
        {"Alt+P", 0, 'P', false, false, true, kIdCopyPrompt},
        {"Alt+N favorites", 1, 'N', false, false, true, kIdFavoriteCopyNegative},
        {"Ctrl+Alt+N", 0, 'N', true, false, true, kIdCopyNegative},
        {"plain letter", 0, 'S', false, false, false, 0},
        {"Ctrl+Tab", 0, VK_TAB, true, false, false, kCmdSwitchTab},
    };
    for (const Case& c : cases) {
        selectTab(*state_, c.tab);
        SetFocus(window_);
        std::vector<int> have;
        {
            // The spy lives in an inner scope, so the window has its own procedure back before the
            // next case switches tabs. Its record is copied out before it goes.
            CommandSpy spy(window_);
            test::pressKey(c.key, c.ctrl, c.shift, c.alt, window_);
            have = spy.commands;
        }
        if (c.want == 0) {
            EXPECT_TRUE(have.empty()) << c.name;
        } else {
            ASSERT_FALSE(have.empty()) << c.name;
            // Only the first command is compared, because carrying it out may send further ones.
            EXPECT_EQ(have.front(), c.want) << c.name;
        }
    }

    selectTab(*state_, 1);
    SetFocus(window_);
    test::pressKey('F', true, false, false, window_);
    EXPECT_EQ(GetFocus(), control(*state_, kIdSearch)) << "Ctrl+F focuses the search box";

    selectTab(*state_, 0);
    CommandSpy spy(window_);
    SetFocus(control(*state_, kIdPreviewCanvas));
    test::pressKey(VK_RETURN, false, false, false, control(*state_, kIdPreviewCanvas));
    test::pressKey(VK_SPACE, false, false, false, control(*state_, kIdSmallCanvas));
    EXPECT_EQ(spy.commands, (std::vector<int>{kIdPreviewCanvas, kIdSmallCanvas})) << "Enter and Space on the previews";
}

TEST_F(MainWindowTest, AltIsTheKeyStateOrTheContextBitOfASysKeyDownEachOnItsOwn) {
    // Bit 29 of lParam is where Windows reports that Alt was down during a key message. The 1 it
    // is combined with below is the repeat count in the low word.
    constexpr LPARAM kContextBit = LPARAM{1} << 29;
    struct Case {
        const char* name;
        int tab;
        test::KeyMessage key;
        int want;  // 0: no command
    };
    const Case cases[] = {
        {"key state alone, WM_KEYDOWN", 0, {WM_KEYDOWN, 'P', 1, false, false, true}, kIdCopyPrompt},
        {"context bit alone, WM_SYSKEYDOWN", 0, {WM_SYSKEYDOWN, 'P', 1 | kContextBit, false, false, false}, kIdCopyPrompt},
        {"key state alone, favorites", 1, {WM_KEYDOWN, 'N', 1, false, false, true}, kIdFavoriteCopyNegative},
        {"context bit alone, favorites", 1, {WM_SYSKEYDOWN, 'N', 1 | kContextBit, false, false, false},
         kIdFavoriteCopyNegative},
        {"WM_SYSKEYDOWN without the bit or the key", 0, {WM_SYSKEYDOWN, 'P', 1, false, false, false}, 0},
        {"the bit on a WM_KEYDOWN does not count", 0, {WM_KEYDOWN, 'N', 1 | kContextBit, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        selectTab(*state_, c.tab);
        SetFocus(window_);
        std::vector<int> have;
        {
            CommandSpy spy(window_);
            test::sendKeyMessage(c.key, window_);
            have = spy.commands;
        }
        // Compares the whole record, so a key that sends its command twice fails as well.
        EXPECT_EQ(have, c.want ? std::vector<int>{c.want} : std::vector<int>{}) << c.name;
    }
}

TEST_F(MainWindowTest, DeleteOnTheFavoritesListSendsTheDeleteCommandOnce) {
    struct Case {
        const char* name;
        int tab;
        int focusId;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"on the list", 1, kIdFavoritesList, {kIdFavoriteDelete}},
        {"in the search box", 1, kIdSearch, {}},
        {"in the name box", 1, kIdFavoriteName, {}},
        {"on the list while the other tab is shown", 0, kIdFavoritesList, {}},
    };
    for (const Case& c : cases) {
        selectTab(*state_, c.tab);
        HWND target = control(*state_, c.focusId);
        // In the last case the list gets the focus while its page is hidden. The shortcut must go
        // by the shown tab too, and not by the focus alone.
        SetFocus(target);
        std::vector<int> have;
        {
            CommandSpy spy(window_);
            test::pressKey(VK_DELETE, false, false, false, target);
            test::pumpFor(std::chrono::milliseconds(50));  // a notification the list might send as well
            have = spy.commands;
        }
        EXPECT_EQ(have, c.want) << c.name;
    }
}

TEST_F(MainWindowTest, EscapeClosesTheMainWindow) {
    SetFocus(control(*state_, kIdPromptText));
    test::pressKey(VK_ESCAPE, false, false, false, control(*state_, kIdPromptText));
    // The window is gone from here on, so the last check looks only at the file it left behind.
    EXPECT_TRUE(test::pumpUntil([] { return mainWindowHandle() == nullptr; }));
    EXPECT_TRUE(test::fileExists(dir_.file(u"settings.ini"))) << "closing by Escape still saves";
}

TEST_F(MainWindowTest, EscapeOnAnOpenComboBoxListClosesOnlyTheList) {
    selectTab(*state_, 1);
    HWND sort = control(*state_, kIdSort);
    SetFocus(sort);
    SendMessageW(sort, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_NE(SendMessageW(sort, CB_GETDROPPEDSTATE, 0, 0), 0);
    test::pressKey(VK_ESCAPE, false, false, false, sort);
    // Gives a close that was wrongly set off by the key time to happen before the window is
    // checked.
    test::pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(SendMessageW(sort, CB_GETDROPPEDSTATE, 0, 0), 0) << "Escape closes the open list";
    EXPECT_NE(mainWindowHandle(), nullptr) << "and leaves the window open";
    test::pressKey(VK_ESCAPE, false, false, false, sort);
    EXPECT_TRUE(test::pumpUntil([] { return mainWindowHandle() == nullptr; })) << "a closed combo box does not stop it";
}

TEST_F(MainWindowTest, HandlerFailureIsShownInTheStatusLineAndAWarningBox) {
    std::vector<std::u16string> boxes;
    setMessageBoxHandler([&](HWND owner, std::u16string_view message, std::u16string_view title, UINT flags) {
        EXPECT_EQ(owner, window_);
        EXPECT_EQ(title, u"Tarnwick");
        // MB_OK is 0, so the icon flag on its own means a box with nothing but an OK button.
        EXPECT_EQ(flags, static_cast<UINT>(MB_ICONWARNING));
        boxes.emplace_back(message);
        return IDOK;
    });
    // A folder where settings.ini should go makes every write fail.
    CreateDirectoryW(wide(dir_.file(u"settings.ini")), nullptr);
    // Sent, not posted: the failed save, the box handler and the closing all run inside this call,
    // and the results can be checked right after it.
    SendMessageW(window_, WM_CLOSE, 0, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"表示設定を保存できません。");
    EXPECT_EQ(mainWindowHandle(), nullptr) << "the default processing of WM_CLOSE still destroys the window";
}

TEST_F(MainWindowTest, GuardedHandlerReportsWhatItRaisesAndCarriesOn) {
    std::vector<std::u16string> boxes;
    setMessageBoxHandler([&](HWND, std::u16string_view message, std::u16string_view, UINT) {
        boxes.emplace_back(message);
        return IDOK;
    });
    EXPECT_TRUE(runGuarded(*state_, [] {}));
    EXPECT_TRUE(boxes.empty());
    // The exception stops at runGuarded, which reports it and returns false. The same text has to
    // reach both the box and the status line, and the window has to stay open.
    EXPECT_FALSE(runGuarded(*state_, [] { throw std::runtime_error("画像を開けません。"); }));
    EXPECT_EQ(boxes, std::vector<std::u16string>{u"画像を開けません。"});
    EXPECT_EQ(test::text(kIdStatus), u"画像を開けません。");
    EXPECT_NE(mainWindowHandle(), nullptr);
}

TEST_F(MainWindowTest, RealWarningBoxIsAnsweredFromAWatcherThread) {
    CreateDirectoryW(wide(dir_.file(u"settings.ini")), nullptr);
    // With no box handler installed a real message box appears, and it blocks this thread in its
    // own message loop until it is answered. The answerer therefore works from another thread and
    // has to exist before the close is posted.
    test::MessageBoxAnswerer answerer(IDOK);
    PostMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(test::pumpUntil([] { return mainWindowHandle() == nullptr; }));
    EXPECT_TRUE(answerer.answered());
    EXPECT_EQ(answerer.boxText(), u"表示設定を保存できません。");
    EXPECT_EQ(answerer.boxTitle(), u"Tarnwick");
}

}  // namespace
}  // namespace viewer
