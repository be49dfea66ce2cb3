#include "archive_ui/item_tips_win.h"

#include <windowsx.h>

#include "core/win_text.h"

namespace viewer {

namespace {

void setToolRect(const ItemTips& tips, const RECT& rect) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = tips.list;
    tool.uId = kItemTipTool;
    tool.rect = rect;
    SendMessageW(tips.tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

void addItemTips(ItemTips& tips, int maxWidth) {
    tips.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, tips.list, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!tips.tooltip) return;
    // No rectangle until the mouse is over an item; the list relays its mouse
    // messages itself, after moving the rectangle to the item under the mouse.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = tips.list;
    tool.uId = kItemTipTool;
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tips.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    setItemTipsWidth(tips, maxWidth);
}

void setItemTipsWidth(ItemTips& tips, int maxWidth) {
    if (tips.tooltip) SendMessageW(tips.tooltip, TTM_SETMAXTIPWIDTH, 0, maxWidth);
}

void relayToItemTips(ItemTips& tips, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!tips.tooltip || message < WM_MOUSEFIRST || message > WM_MOUSELAST || message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) return;
    MSG relayed{tips.list, message, wParam, lParam, GetMessageTime(), {}};
    GetCursorPos(&relayed.pt);
    const auto relay = [&] { SendMessageW(tips.tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed)); };
    if (message == WM_MOUSEMOVE) {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int item = tips.itemAt ? tips.itemAt(at) : -1;
        if (item != tips.hotItem) {
            // The tooltip sees the mouse leave its tool (the tip goes) and
            // enter it again over the new item: one tool moved is not, to
            // it, another tool, and would keep the old item's tip.
            tips.hotItem = -1;
            setToolRect(tips, RECT{});
            relay();
            const std::optional<RECT> rect = item >= 0 && tips.rectOf ? tips.rectOf(item) : std::nullopt;
            if (!rect) return;
            tips.hotItem = item;
            setToolRect(tips, *rect);
        }
    }
    relay();
}

void forgetHotItem(ItemTips& tips) {
    if (!tips.tooltip) return;
    tips.hotItem = -1;
    setToolRect(tips, RECT{});
    SendMessageW(tips.tooltip, TTM_POP, 0, 0);
}

bool answerItemTip(ItemTips& tips, NMHDR& header) {
    if (!tips.tooltip || header.hwndFrom != tips.tooltip || header.code != TTN_GETDISPINFOW) return false;
    tips.text = tips.hotItem >= 0 && tips.textOf ? tips.textOf(tips.hotItem) : std::u16string();
    reinterpret_cast<NMTTDISPINFOW&>(header).lpszText = const_cast<wchar_t*>(wide(tips.text));
    return true;
}

}  // namespace viewer
