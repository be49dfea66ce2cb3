// The favorites page's controls as a table, created by the main window in
// this order after the image-information page's.
#include <windows.h>
#include <commctrl.h>

#include <iterator>

#include "favorites_ui/favorites_ids.h"
#include "favorites_ui/favorites_page.h"

namespace viewer {
namespace {

constexpr DWORD kStaticLine = SS_ENDELLIPSIS;
constexpr DWORD kEditableText = WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
// A virtual list (LVS_OWNERDATA): the rows are drawn from the page's list on
// demand, so refilling 10,000 rows costs one message instead of 40,000.
constexpr DWORD kReportList = WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | LVS_OWNERDATA;

struct ColumnDef {
    const wchar_t* title;
    int width;  // DIP; every layout pass sets the scaled width
};

void favoritesColumns(HWND list) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    constexpr ColumnDef kColumns[] = {{L"種類", 64}, {L"名前", 110}, {L"出所", 100}, {L"先頭部分", 200}};
    int index = 0;
    for (const ColumnDef& column : kColumns) {
        LVCOLUMNW def{};
        def.mask = LVCF_TEXT | LVCF_WIDTH;
        def.pszText = const_cast<wchar_t*>(column.title);
        def.cx = column.width;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&def));
    }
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
    // SS_NOTIFY lets the header's tool tip see the mouse.
    {kIdEditorHeader, L"STATIC", L"", kStaticLine | SS_NOTIFY},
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

}  // namespace

std::span<const ControlDef> favoritesPageControls() {
    return kFavoritesControls;
}

}  // namespace viewer
