#include "app/message_loop.h"

#include <algorithm>

#include "app/control_ids.h"
#include "app/folder_browser.h"
#include "app/copy_text.h"
#include "app/main_window.h"
#include "app/shortcuts.h"
#include "archive_ui/archive_window.h"
#include "compare_ui/compare_window.h"
#include "favorites_ui/favorites_page.h"

namespace viewer {
namespace {

// Bit 29 of a WM_SYSKEYDOWN's lParam: Alt was down when the key was pressed.
constexpr LPARAM kContextCodeBit = LPARAM{1} << 29;

bool isKeyDown(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

bool routeCanvasKey(const MSG& message, HWND main) {
    const int id = GetDlgCtrlID(message.hwnd);
    if (GetParent(message.hwnd) != main || (id != kIdPreviewCanvas && id != kIdSmallCanvas)) return false;
    if (message.wParam != VK_RETURN && message.wParam != VK_SPACE) return false;
    SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return true;
}

bool routeFavoritesListKey(const MSG& message, MainWindowState& state) {
    if (state.currentTab != 1 || message.hwnd != control(state, kIdFavoritesList)) return false;
    if (message.wParam == VK_RETURN) {
        runGuarded(state, [&] { copySelectedFavorite(state.favorites); });
        return true;
    }
    if (message.wParam == VK_DELETE) {
        SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(kIdFavoriteDelete, 0), 0);
        return true;
    }
    return false;
}

KeyChord chordOf(const MSG& message) {
    KeyChord chord;
    chord.virtualKey = static_cast<unsigned>(message.wParam);
    chord.ctrl = GetKeyState(VK_CONTROL) < 0;
    chord.shift = GetKeyState(VK_SHIFT) < 0;
    chord.alt = GetKeyState(VK_MENU) < 0 || (message.message == WM_SYSKEYDOWN && (message.lParam & kContextCodeBit));
    return chord;
}

// A held key sends repeats faster than a step is shown and painted. The
// repeats already queued behind this one are taken now and counted, so the
// steps end where the key was released and the window paints between them.
int pressesWithQueuedRepeats(const MSG& message) {
    int presses = std::max<int>(1, static_cast<int>(message.lParam & 0xFFFF));
    MSG next;
    while (PeekMessageW(&next, message.hwnd, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) &&
           next.message == message.message && next.wParam == message.wParam) {
        PeekMessageW(&next, message.hwnd, next.message, next.message, PM_REMOVE);
        presses += std::max<int>(1, static_cast<int>(next.lParam & 0xFFFF));
    }
    return presses;
}

void browseByKey(const MSG& message, MainWindowState& state, BrowseKey key) {
    const int presses = pressesWithQueuedRepeats(message);
    runGuarded(state, [&] { browseFolder(state, key, presses); });
}

bool routeShortcut(const MSG& message, MainWindowState& state) {
    const Shortcut shortcut = shortcutFor(chordOf(message), state.currentTab);
    switch (shortcut.action) {
    case ShortcutAction::None: return false;
    case ShortcutAction::Command:
        if (const std::optional<BrowseKey> key = browseKeyOfCommand(shortcut.command)) {
            browseByKey(message, state, *key);
            return true;
        }
        SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(shortcut.command, 0), 0);
        return true;
    case ShortcutAction::FocusSearch:
        SetFocus(control(state, kIdSearch));
        return true;
    case ShortcutAction::CopyKeySettingRow: {
        bool handled = true;  // a raised error was reported: the key is used up
        runGuarded(state, [&] { handled = copyFocusedKeySettingRow(state); });
        return handled;
    }
    }
    return false;
}

bool routeMainWindowKey(const MSG& message, MainWindowState& state) {
    return routeCanvasKey(message, state.window) || routeFavoritesListKey(message, state) ||
           routeShortcut(message, state);
}

// Escape on a combo box whose list is open closes the list, as everywhere in
// Windows, not the window: the key goes to the combo box (or the edit inside an
// editable one) while its list shows.
bool isComboBox(HWND window) {
    wchar_t name[16] = {};
    return window && GetClassNameW(window, name, 16) && _wcsicmp(name, L"ComboBox") == 0;
}

bool isDroppedComboBox(HWND window) {
    HWND combo = isComboBox(window) ? window : (isComboBox(GetParent(window)) ? GetParent(window) : nullptr);
    return combo && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

// The viewer's keys browse the folder of its owner, the main window, which
// shows the same image.
bool routeViewerKey(const MSG& message, HWND root) {
    MainWindowState* owner = mainWindowStateOf(GetWindow(root, GW_OWNER));
    if (!owner || viewerWindow(owner->viewer) != root) return false;
    const std::optional<BrowseKey> key = viewerBrowseKey(chordOf(message));
    if (!key) return false;
    browseByKey(message, *owner, *key);
    return true;
}

}  // namespace

void processLoopMessage(MSG& message) {
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    MainWindowState* state = mainWindowStateOf(root);
    HWND main = state ? state->window : nullptr;
    if (main && root == main && isKeyDown(message.message) && routeMainWindowKey(message, *state)) return;
    if (root && !main && isKeyDown(message.message) && routeViewerKey(message, root)) return;
    if (root && message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE && !isDroppedComboBox(message.hwnd)) {
        PostMessageW(root, WM_CLOSE, 0, 0);
        return;
    }
    if (main && root == main && IsDialogMessageW(main, &message)) return;
    // The archive window moves between its controls as the main window does.
    if (root && root == openArchiveWindow() && IsDialogMessageW(root, &message)) return;
    // So does every compare window, however many are open.
    if (root && isCompareWindow(root) && IsDialogMessageW(root, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void runMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) processLoopMessage(message);
}

}  // namespace viewer
