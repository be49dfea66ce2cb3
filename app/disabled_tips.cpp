#include "app/disabled_tips.h"

#include <commctrl.h>
#include <windowsx.h>

namespace viewer {

void relayMouseToDisabledChild(const MainWindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!state.tooltip) return;
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const HWND child = ChildWindowFromPointEx(state.window, at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == state.window || IsWindowEnabled(child)) return;
    MapWindowPoints(state.window, child, &at, 1);
    MSG relayed{};
    relayed.hwnd = child;
    relayed.message = message;
    relayed.wParam = wParam;
    relayed.lParam = MAKELPARAM(at.x, at.y);
    relayed.time = static_cast<DWORD>(GetMessageTime());
    relayed.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(state.window, &relayed.pt);
    SendMessageW(state.tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

}  // namespace viewer
