/*
 * Puts text on the clipboard, reports it in the status line and lets the button that asked flash a
 * copied label. The real captions wait in state.flashedButtons, keyed by control id, and that id
 * also serves as the timer id. A flash ends either through its own timer or together with all
 * others when the page is refreshed. The key settings functions read their text back from the list
 * view and use the same copy path without a flash.
 */
#include "app/copy_text.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/control_ids.h"
#include "app/held_redraw.h"
#include "app/info_texts.h"
#include "app/main_children.h"
#include "core/clipboard.h"
#include "core/gdi_handles.h"
#include "core/win_text.h"

namespace viewer {
namespace {

// LVM_GETITEMTEXTW room for a key-setting value.
constexpr int kKeySettingValueUnits = 4096;
constexpr int kKeySettingNameUnits = 256;

std::u16string listViewText(HWND list, int row, int column, int room) {
    // The room includes the terminating null, so a value is cut after 4095 units.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(room), L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = room;
    const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return fromWide(buffer.data(), static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
}

}  // namespace

void copyToClipboard(MainWindowState& state, const std::u16string& text, const std::u16string& label,
                     int feedbackControlId) {
    // An empty text leaves the clipboard, the status line and the button as they were.
    if (text.empty()) return;
    placeOnClipboard(state.window, text);
    setStatus(state, copiedStatusText(label, text));
    if (feedbackControlId == 0) return;
    // A second copy within the flash keeps the first, real caption.
    if (!state.flashedButtons.contains(feedbackControlId))
        state.flashedButtons[feedbackControlId] = controlText(state, feedbackControlId);
    setControlText(state, feedbackControlId, kCopiedLabel);
    // Setting a timer id that is already running restarts it, so a second copy gets the full flash
    // time again.
    SetTimer(state.window, static_cast<UINT_PTR>(feedbackControlId), kCopyFlashMs, nullptr);
    InvalidateRect(state.window, nullptr, FALSE);
}

void endCopyFlashes(MainWindowState& state) {
    // The flash turned a card's accent strip, which the window paints itself.
    if (!state.flashedButtons.empty()) noteWholeWindow(state);
    for (const auto& [id, label] : state.flashedButtons) {
        setControlText(state, id, label);
        KillTimer(state.window, static_cast<UINT_PTR>(id));
    }
    state.flashedButtons.clear();
}

bool endCopyFlash(MainWindowState& state, UINT_PTR timerId) {
    const auto found = state.flashedButtons.find(static_cast<int>(timerId));
    if (found == state.flashedButtons.end()) return false;
    // The caption is restored before the erase, which destroys the string it is read from.
    setControlText(state, found->first, found->second);
    state.flashedButtons.erase(found);
    // A window timer repeats until it is killed.
    KillTimer(state.window, timerId);
    InvalidateRect(state.window, nullptr, FALSE);
    return true;
}

bool copyFocusedKeySettingRow(MainWindowState& state) {
    HWND list = control(state, kIdKeySettings);
    if (!list || GetFocus() != list) return false;
    // Starting at -1 searches from the first row; the result is -1 when none is selected.
    const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0) return false;
    // A row "Steps" with value "20" gives "Steps: 20"; the separator keeps the text from ever
    // being empty.
    const std::u16string text = listViewText(list, row, 0, kKeySettingNameUnits) + u": " +
                                listViewText(list, row, 1, kKeySettingValueUnits);
    copyToClipboard(state, text, u"主要設定", 0);
    return true;
}

void copyKeySettingValue(MainWindowState& state, int row) {
    HWND list = control(state, kIdKeySettings);
    if (!list || row < 0) return;
    copyToClipboard(state, listViewText(list, row, 1, kKeySettingValueUnits), u"主要設定の値", 0);
}

}  // namespace viewer
