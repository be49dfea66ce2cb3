/*
 * Maintains tooltip tools that belong to the main window and cover its controls' rectangles. A
 * tool is identified by the main window plus the control id, and its text comes from controlTips.
 * setParentAreaTip adds a tool or changes its text, while placeParentAreaTips only refreshes
 * rectangles, so it has to run after controls move, show or hide.
 */
#include "app/disabled_tips.h"

#include <commctrl.h>

#include "app/main_children.h"
#include "core/win_text.h"

namespace viewer {
namespace {

TOOLINFOW parentTool(const MainWindowState& state, int id) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // Without TTF_IDISHWND, uId is a plain number and the tool's area is its rect, in client
    // coordinates of the main window.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = state.window;
    tool.uId = static_cast<UINT_PTR>(id);
    return tool;
}

RECT areaOf(const MainWindowState& state, int id) {
    RECT area{};
    HWND target = control(state, id);
    // The control's own flag: the main window may be holding its drawing.
    if (!target || !(GetWindowLongW(target, GWL_STYLE) & WS_VISIBLE)) return area;
    GetWindowRect(target, &area);
    MapWindowPoints(nullptr, state.window, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

}  // namespace

void setParentAreaTip(MainWindowState& state, int id) {
    const auto stored = state.controlTips.find(id);
    if (!state.tooltip || stored == state.controlTips.end()) return;
    TOOLINFOW tool = parentTool(state, id);
    const bool known = SendMessageW(state.tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
    // Set only after the query: TTM_GETTOOLINFOW copies the tool's text into lpszText when that is
    // not null, which would write into the stored string.
    tool.lpszText = const_cast<wchar_t*>(wide(stored->second));
    if (known) {
        SendMessageW(state.tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    tool.rect = areaOf(state, id);
    SendMessageW(state.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void placeParentAreaTips(const MainWindowState& state) {
    if (!state.tooltip) return;
    for (const auto& [id, text] : state.controlTips) {
        TOOLINFOW tool = parentTool(state, id);
        // Only controls that have a parent tool: TTM_GETTOOLINFOW fails for the others.
        if (!SendMessageW(state.tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) continue;
        tool.rect = areaOf(state, id);
        SendMessageW(state.tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

}  // namespace viewer
