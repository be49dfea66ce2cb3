// A tooltip per item of a list (a grid cell, a list box row): one tool whose
// rectangle is the item under the mouse, moved as the mouse reaches another
// item, so the tip is taken down and shown again with that item's text. The
// list's own procedure relays its mouse messages here. Windows only; private
// to archive_ui.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>

namespace viewer {

struct ItemTips {
    HWND list = nullptr;
    HWND tooltip = nullptr;  // owned by the list's window, destroyed with it
    std::function<int(POINT client)> itemAt;           // -1 where there is none
    std::function<std::optional<RECT>(int item)> rectOf;  // in the list's client area
    std::function<std::u16string(int item)> textOf;    // "" shows no tip
    int hotItem = -1;
    std::u16string text;  // handed to the tooltip last
};

// The id of the one tool of the list's tooltip.
inline constexpr UINT_PTR kItemTipTool = 1;

// Makes the tooltip of `tips.list` (its callbacks set before); without one
// (it cannot be made) the list works as before.
void addItemTips(ItemTips& tips, int maxWidth);
void setItemTipsWidth(ItemTips& tips, int maxWidth);
// Each mouse message of the list, before the list handles it.
void relayToItemTips(ItemTips& tips, UINT message, WPARAM wParam, LPARAM lParam);
// The items moved under a still mouse (a scroll, new rows): the next move finds its item anew.
void forgetHotItem(ItemTips& tips);
// TTN_GETDISPINFOW of the tooltip, as the list receives it; false for any other notification.
bool answerItemTip(ItemTips& tips, NMHDR& header);

}  // namespace viewer
