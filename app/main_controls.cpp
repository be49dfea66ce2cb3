#include "app/main_controls.h"

#include <commctrl.h>

#include <stdexcept>

#include "app/collaborators.h"
#include "app/control_ids.h"
#include "core/dpi.h"
#include "app/main_window.h"

namespace viewer {
namespace {

constexpr char kControlCreateFailedMessage[] = "画面の部品を作れません。";
constexpr DWORD BS_PUSHRADIO = BS_AUTORADIOBUTTON | BS_PUSHLIKE;
constexpr DWORD kStaticLine = SS_ENDELLIPSIS;
constexpr DWORD kReadOnlyText = WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;
constexpr DWORD kEditableText = WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
constexpr DWORD kReportList = WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER;

using AfterCreate = void (*)(HWND);

struct ControlDef {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle = 0;
    AfterCreate afterCreate = nullptr;
};

void insertTabs(HWND tabs) {
    for (const wchar_t* label : {L"画像の情報", L"お気に入り"}) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(label);
        const LRESULT count = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&item));
    }
}

struct ColumnDef {
    const wchar_t* title;
    int width;  // DIP; every layout pass sets the scaled width
};

void insertColumns(HWND list, std::initializer_list<ColumnDef> columns) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    int index = 0;
    for (const ColumnDef& column : columns) {
        LVCOLUMNW def{};
        def.mask = LVCF_TEXT | LVCF_WIDTH;
        def.pszText = const_cast<wchar_t*>(column.title);
        def.cx = column.width;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&def));
    }
}

void keySettingsColumns(HWND list) {
    insertColumns(list, {{L"主要設定", 105}, {L"値（ダブルクリックでコピー）", 138}});
}

void favoritesColumns(HWND list) {
    insertColumns(list, {{L"種類", 64}, {L"名前", 110}, {L"出所", 100}, {L"先頭部分", 200}});
}

void searchCueBanner(HWND edit) {
    // wParam TRUE keeps the hint visible while the box has the focus and is empty.
    SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"名前・本文・分類を検索 (Ctrl+F)"));
}

void sortChoices(HWND combo) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"名前順"));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"更新順"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

const ControlDef kSharedControls[] = {
    {kIdTabs, WC_TABCONTROLW, L"", WS_TABSTOP, 0, insertTabs},
    {kIdStatus, L"STATIC", L"画像を選択してください。Alt+P / Alt+N コピー · Ctrl+D 表示切替", kStaticLine},
};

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

const ControlDef kFavoritesControls[] = {
    {kIdSearch, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, 0, searchCueBanner},
    {kIdSort, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST, 0, sortChoices},
    {kIdNewFavorite, L"BUTTON", L"＋ 新規", WS_TABSTOP},
    {kIdNewCategory, L"BUTTON", L"＋ 分類を作る", WS_TABSTOP},
    {kIdCategoryList, L"LISTBOX", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY},
    {kIdCategoryCombo, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST},
    {kIdFavoritesList, WC_LISTVIEWW, L"", kReportList, 0, favoritesColumns},
    {kIdNameLabel, L"STATIC", L"名前", SS_LEFT},
    {kIdCategoryLabel, L"STATIC", L"分類", SS_LEFT},
    {kIdFavoriteName, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL},
    {kIdFavoriteCategory, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWN},
    {kIdFavoritePrompt, L"EDIT", L"", kEditableText},
    {kIdFavoriteNegative, L"EDIT", L"", kEditableText},
    {kIdEditorHeader, L"STATIC", L"", kStaticLine},
    {kIdEditorStatus, L"STATIC", L"", kStaticLine},
    {kIdFavoritePromptTitle, L"STATIC", L"", kStaticLine},
    {kIdFavoriteNegativeTitle, L"STATIC", L"", kStaticLine},
    {kIdFavoriteCopyPrompt, L"BUTTON", L"Promptをコピー", WS_TABSTOP},
    {kIdFavoriteCopyNegative, L"BUTTON", L"Negativeをコピー", WS_TABSTOP},
    {kIdFavoriteSave, L"BUTTON", L"保存", WS_TABSTOP},
    {kIdFavoriteRevert, L"BUTTON", L"元に戻す", WS_TABSTOP},
    {kIdFavoriteDuplicate, L"BUTTON", L"複製", WS_TABSTOP},
    {kIdFavoriteDelete, L"BUTTON", L"削除…", WS_TABSTOP},
    {kIdFavoriteImport, L"BUTTON", L"お気に入りへ取り込む（元txtは残す）", WS_TABSTOP},
};

template <std::size_t N>
void createAll(const ControlDef (&defs)[N], Page page) {
    for (const ControlDef& def : defs) {
        HWND created = createControl(def.id, def.className, def.text, def.style, page, def.exStyle);
        if (def.afterCreate) def.afterCreate(created);
    }
}

HWND createTooltip(HWND owner) {
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, owner,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tip) SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, kTooltipMaxWidth);
    return tip;
}

}  // namespace

UniqueFont makeUiFont(int dpi) {
    return UniqueFont(CreateFontW(-scaled(kUiFontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, 0, 0, 0, 0, kUiFontFace));
}

HWND createControl(int id, const wchar_t* className, const wchar_t* text, DWORD style, Page page, DWORD exStyle) {
    MainWindowState* state = mainWindowState();
    const bool isEdit = wcscmp(className, L"EDIT") == 0;
    HWND created = CreateWindowExW(exStyle | (isEdit ? WS_EX_CLIENTEDGE : 0), className, text,
                                   style | WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, state->window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    if (!created) throw std::runtime_error(kControlCreateFailedMessage);
    SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(state->uiFont.get()), TRUE);
    if (isEdit) SendMessageW(created, EM_LIMITTEXT, kEditTextLimit, 0);
    if (page == Page::Info) state->infoPageControls.push_back(id);
    if (page == Page::Favorites) state->favoritesPageControls.push_back(id);
    return created;
}

void createMainWindowControls(MainWindowState& state) {
    createAll(kSharedControls, Page::Both);
    state.tooltip = createTooltip(state.window);
    createAll(kInfoControls, Page::Info);
    createAll(kFavoritesControls, Page::Favorites);
}

}  // namespace viewer
