/*
 * Finds the main window's children by control id and reads or changes their texts, tooltips and
 * the status line. Ids are resolved through control() at the time of use; for a child that does
 * not exist, setting a text does nothing and reading one gives an empty string. Error reports
 * reach the status line by the same path as other texts.
 */
#include "app/main_children.h"

#include <commctrl.h>

#include "app/control_ids.h"
#include "app/held_redraw.h"
#include "core/text.h"
#include "core/ui_hooks.h"
#include "core/win_text.h"

namespace viewer {

HWND control(const MainWindowState& state, int id) {
    return state.window ? GetDlgItem(state.window, id) : nullptr;
}

void setControlText(const MainWindowState& state, int id, std::u16string_view text) {
    HWND target = control(state, id);
    if (!target) return;
    // Setting an unchanged text still re-lays out and repaints an edit
    // control; comparing first is much cheaper.
    if (windowText(target) == text) return;
    // SetWindowTextW needs a terminated string, which a view does not promise.
    const std::u16string copy(text);
    SetWindowTextW(target, wide(copy));
    noteChanged(state, target);
}

std::u16string controlText(const MainWindowState& state, int id) {
    HWND target = control(state, id);
    return target ? windowText(target) : std::u16string();
}

void setControlTip(MainWindowState& state, int id, const std::u16string& text) {
    HWND target = control(state, id);
    if (!target || !state.tooltip) return;
    const auto known = state.controlTips.find(id);
    if (known != state.controlTips.end() && known->second == text) return;
    // Stored before the tool is built, because lpszText below points into this map entry.
    state.controlTips[id] = text;
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = state.window;
    tool.uId = reinterpret_cast<UINT_PTR>(target);
    // Deleted first, since hwnd and uId identify the tool and it would otherwise be added twice.
    SendMessageW(state.tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tool.lpszText = const_cast<wchar_t*>(wide(state.controlTips[id]));
    SendMessageW(state.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void setStatus(const MainWindowState& state, std::u16string_view text) {
    setControlText(state, kIdStatus, text);
}

void reportError(const MainWindowState& state, const std::exception& error) {
    const std::u16string message = toWide(std::string_view(error.what()));
    // Comes before the box, which blocks until it is dismissed.
    setStatus(state, message);
    showMessageBox(state.window, message, u"Tarnwick", MB_ICONWARNING);
}

}  // namespace viewer
