/*
 * Gives a list box a tooltip by joining it to the item-tip code. Setup fills in callbacks that
 * turn a mouse point into a row and a row into its rectangle and text, then creates the tooltip
 * and subclasses the list. From then on the subclass procedure relays messages, answers the
 * tooltip's text requests and drops its window handles when the list goes.
 */
#include "archive_ui/folder_tips_win.h"

#include <utility>

#include "core/dpi.h"
#include "core/win_text.h"

namespace viewer {

namespace {

// DIP: a long path wraps at this width rather than crossing the screen.
constexpr int kTipWidth = 600;
constexpr UINT_PTR kFolderTipsSubclassId = 1;

LRESULT CALLBACK folderListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    ItemTips& tips = *reinterpret_cast<ItemTips*>(data);
    relayToItemTips(tips, message, wParam, lParam);
    switch (message) {
    case WM_NOTIFY:
        if (answerItemTip(tips, *asPointer<NMHDR>(lParam))) return 0;
        break;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case LB_RESETCONTENT: forgetHotItem(tips); break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, folderListProc, kFolderTipsSubclassId);
        // The tooltip dies with the list's window; with the handle null, a later width change does
        // nothing.
        tips.tooltip = nullptr;
        tips.list = nullptr;
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void addFolderTips(ItemTips& tips, HWND list, int dpi, std::function<std::u16string(int row)> pathOf) {
    tips.list = list;
    tips.textOf = std::move(pathOf);
    tips.itemAt = [list](POINT at) {
        const LRESULT found = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
        return HIWORD(found) ? -1 : static_cast<int>(LOWORD(found));  // below the last row
    };
    tips.rectOf = [list](int row) -> std::optional<RECT> {
        RECT rect{};
        // A row that does not exist gives no rectangle, which leaves no row hot.
        if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)) == LB_ERR) return std::nullopt;
        return rect;
    };
    addItemTips(tips, scaled(kTipWidth, dpi));
    SetWindowSubclass(list, folderListProc, kFolderTipsSubclassId, reinterpret_cast<DWORD_PTR>(&tips));
}

void setFolderTipsDpi(ItemTips& tips, int dpi) { setItemTipsWidth(tips, scaled(kTipWidth, dpi)); }

}  // namespace viewer
