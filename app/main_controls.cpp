/*
 * Builds the main window's children from tables, one row for each control, in table order. The ids
 * of each page are collected in the state, which lets a layout pass show or hide a page as a
 * whole. Row order is more than appearance: keyboard order and the grouping of radio buttons
 * follow the order of creation. The rows carry no positions; those come from the layout.
 */
#include "app/main_controls.h"

#include <commctrl.h>

#include <span>
#include <vector>

#include "app/control_ids.h"
#include "core/child_window.h"
#include "favorites_ui/favorites_page.h"
#include "imaging/canvas_window.h"

namespace viewer {
namespace {

// Radio buttons drawn as push buttons. The automatic style lets Windows clear the other buttons of
// the group when one is clicked.
constexpr DWORD BS_PUSHRADIO = BS_AUTORADIOBUTTON | BS_PUSHLIKE;
constexpr DWORD kStaticLine = SS_ENDELLIPSIS;
// There is no ES_AUTOHSCROLL, so long lines wrap at the width of the box and a vertical scroll bar
// is enough.
constexpr DWORD kReadOnlyText = WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;
constexpr DWORD kReportList = WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER;

void insertTabs(HWND tabs) {
    for (const wchar_t* label : {L"画像の情報", L"お気に入り"}) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(label);
        // The present count is the index after the last item, so each label is appended. The order
        // fixes the tab numbers used elsewhere: 0 for the image information, 1 for the favorites.
        const LRESULT count = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&item));
    }
}

struct ColumnDef {
    const wchar_t* title;
    int width;  // DIP; every layout pass sets the scaled width
};

void insertColumns(HWND list, std::initializer_list<ColumnDef> columns) {
    // The first argument is a mask: only these two extended styles are changed and the others keep
    // their value.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    int index = 0;
    for (const ColumnDef& column : columns) {
        LVCOLUMNW def{};
        def.mask = LVCF_TEXT | LVCF_WIDTH;
        def.pszText = const_cast<wchar_t*>(column.title);
        def.cx = column.width;
        // The index rises with each column, so the columns stand in the order of the list: the two
        // key settings columns get 0 and 1.
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&def));
    }
}

void keySettingsColumns(HWND list) {
    insertColumns(list, {{L"主要設定", 105}, {L"値（ダブルクリックでコピー）", 138}});
}

// Controls that belong to neither page and stay visible on both tabs.
const ControlDef kSharedControls[] = {
    {kIdTabs, WC_TABCONTROLW, L"", WS_TABSTOP, 0, insertTabs},
    {kIdStatus, L"STATIC", L"画像を選択してください。Alt+P / Alt+N コピー · Ctrl+D 表示切替", kStaticLine},
};

// WS_GROUP on 131, kIdSingleView and 140 starts a new radio group at each. Without it on
// kIdSingleView, choosing a view would clear the chosen source button. A row moved across one of
// these borders changes its group. SS_NOTIFY on the path line is needed too, since a static
// control reports no double click without it.
const ControlDef kInfoControls[] = {
    {kIdOpenButton, L"BUTTON", L"開く…", WS_TABSTOP},
    {kIdPathLine, L"STATIC", L"", kStaticLine | SS_NOTIFY},
    {kIdGeneratorLine, L"STATIC", L"", kStaticLine},
    {kIdFactsLine, L"STATIC", L"", kStaticLine},
    {kIdNotice, L"STATIC", L"", kStaticLine},
    {kIdOpenRaw, L"BUTTON", L"詳細 › Rawを開く", WS_TABSTOP},
    {kIdPreviewCanvas, kCanvasClass, L"", WS_TABSTOP, WS_EX_CLIENTEDGE},
    {kIdSmallCanvas, kCanvasClass, L"", WS_TABSTOP, WS_EX_CLIENTEDGE},
    {kIdPreviewCaption, L"STATIC", L"", kStaticLine},
    {kIdKeySettings, WC_LISTVIEWW, L"", kReportList, 0, keySettingsColumns},
    {kIdInfoGroup, L"BUTTON", L"画像の生成情報（全文）", BS_GROUPBOX},
    {kIdCopyFull, L"BUTTON", L"全文をコピー", WS_TABSTOP},
    {kIdSaveMenu, L"BUTTON", L"保存 ▾", WS_TABSTOP},
    {kIdZoomButton, L"BUTTON", L"拡大", WS_TABSTOP},
    {131, L"BUTTON", L"生成後", BS_PUSHRADIO | WS_TABSTOP | WS_GROUP},
    {132, L"BUTTON", L"元入力 抽選前", BS_PUSHRADIO | WS_TABSTOP},
    {133, L"BUTTON", L"Hires", BS_PUSHRADIO | WS_TABSTOP},
    {134, L"BUTTON", L"TIPO", BS_PUSHRADIO | WS_TABSTOP},
    {135, L"BUTTON", L"その他 ▾", BS_PUSHRADIO | WS_TABSTOP},
    {kIdSingleView, L"BUTTON", L"1面", BS_PUSHRADIO | WS_TABSTOP | WS_GROUP},
    {kIdPairedView, L"BUTTON", L"並べる", BS_PUSHRADIO | WS_TABSTOP},
    {kIdRegister, L"BUTTON", L"☆ 登録", WS_TABSTOP},
    {kIdPromptText, L"EDIT", L"", kReadOnlyText},
    {kIdNegativeText, L"EDIT", L"", kReadOnlyText},
    {kIdGeneratedPromptText, L"EDIT", L"", kReadOnlyText},
    {kIdGeneratedNegativeText, L"EDIT", L"", kReadOnlyText},
    {kIdDetailText, L"EDIT", L"", kReadOnlyText},
    {kIdPromptTitle, L"STATIC", L"", kStaticLine},
    {kIdNegativeTitle, L"STATIC", L"", kStaticLine},
    {kIdGeneratedPromptTitle, L"STATIC", L"", kStaticLine},
    {kIdGeneratedNegativeTitle, L"STATIC", L"", kStaticLine},
    {kIdCopyPrompt, L"BUTTON", L"Promptをコピー", WS_TABSTOP},
    {kIdCopyNegative, L"BUTTON", L"Negativeをコピー", WS_TABSTOP},
    {kIdCopyGeneratedPrompt, L"BUTTON", L"Promptをコピー", WS_TABSTOP},
    {kIdCopyGeneratedNegative, L"BUTTON", L"Negativeをコピー", WS_TABSTOP},
    {kIdDetailsToggle, L"BUTTON", L"詳細", WS_TABSTOP},
    {140, L"BUTTON", L"主要設定", BS_PUSHRADIO | WS_TABSTOP | WS_GROUP},
    {141, L"BUTTON", L"拡張情報", BS_PUSHRADIO | WS_TABSTOP},
    {142, L"BUTTON", L"ワイルドカード", BS_PUSHRADIO | WS_TABSTOP},
    {143, L"BUTTON", L"Raw", BS_PUSHRADIO | WS_TABSTOP},
    {kIdSaveDetail, L"BUTTON", L"このタブを保存…", WS_TABSTOP},
};

// `page` is null for controls shared by both tabs. An id is recorded only after its control was
// created, so a creation that raises leaves no id of a control that does not exist.
void createAll(MainWindowState& state, std::span<const ControlDef> defs, std::vector<int>* page) {
    for (const ControlDef& def : defs) {
        createChildControl(state.window, def, state.uiFont.get());
        if (page) page->push_back(def.id);
    }
}

// The popup is owned by the main window and is destroyed with it. If it cannot be created the
// result is null, and setControlTip then skips every tip instead of failing.
HWND createTooltip(HWND owner) {
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, owner,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    // Setting a maximum width also lets the tooltip break its text into several lines.
    if (tip) SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, kTooltipMaxWidth);
    return tip;
}

}  // namespace

// The window handle and the font must already be in the state, because every control is created
// with both. Meant to run once: a second call would append the page ids again.
void createMainWindowControls(MainWindowState& state) {
    createAll(state, kSharedControls, nullptr);
    state.tooltip = createTooltip(state.window);
    createAll(state, kInfoControls, &state.infoPageControls);
    createAll(state, favoritesPageControls(), &state.favoritesPageControls);
}

}  // namespace viewer
