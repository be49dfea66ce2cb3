#include "app/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <stdexcept>

#include "app/collaborators.h"
#include "app/control_ids.h"
#include "core/dpi.h"
#include "app/loader.h"
#include "app/main_controls.h"
#include "app/main_paint.h"
#include "app/messages.h"
#include "app/settings.h"
#include "app/single_instance.h"
#include "core/ui_hooks.h"
#include "core/win_text.h"
#include "core/text.h"

namespace viewer {
namespace {

// DragQueryFileW buffer: the longest path the system accepts.
constexpr UINT kDropPathUnits = 32768;
// LVM_GETITEMTEXTW room for a key-setting value.
constexpr int kKeySettingValueUnits = 4096;
constexpr int kKeySettingNameUnits = 256;

MainWindowState* gMainWindow = nullptr;

MainWindowState* stateOf(HWND window) {
    return reinterpret_cast<MainWindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT attachState(HWND window, WPARAM wParam, LPARAM lParam) {
    auto state = std::make_unique<MainWindowState>();
    state->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
    gMainWindow = state.release();  // owned by the window until WM_NCDESTROY
    return DefWindowProcW(window, WM_NCCREATE, wParam, lParam);
}

void detachState(HWND window) {
    std::unique_ptr<MainWindowState> state(stateOf(window));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (gMainWindow == state.get()) gMainWindow = nullptr;
}

void onCreate(MainWindowState& state) {
    state.windowDpi = static_cast<int>(GetDpiForWindow(state.window));
    state.uiFont = makeUiFont(state.windowDpi);
    createMainWindowControls(state);
    resetFavoriteEditor();
    refreshImageInfo();
    startLoader(state.window);
    DragAcceptFiles(state.window, TRUE);
}

void onGetMinMaxInfo(const MainWindowState& state, MINMAXINFO& info) {
    info.ptMinTrackSize.x = scaled(kMinWindowWidth, state.windowDpi);
    info.ptMinTrackSize.y = scaled(kMinWindowHeight, state.windowDpi);
}

BOOL CALLBACK setFontOnChild(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

void onDpiChanged(MainWindowState& state, WPARAM wParam, const RECT& suggested) {
    state.windowDpi = HIWORD(wParam);
    UniqueFont font = makeUiFont(state.windowDpi);
    EnumChildWindows(state.window, setFontOnChild, reinterpret_cast<LPARAM>(font.get()));
    state.uiFont = std::move(font);  // the old font goes only after no child uses it
    SetWindowPos(state.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layoutMainWindow();
}

void onPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    EndPaint(window, &paint);
}

std::u16string listViewText(HWND list, int row, int column, int room) {
    std::vector<wchar_t> buffer(static_cast<std::size_t>(room), L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = room;
    const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return fromWide(buffer.data(), static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
}

void onNotify(MainWindowState& state, const NMHDR& header, LPARAM lParam) {
    switch (header.idFrom) {
    case kIdTabs:
        if (header.code == TCN_SELCHANGE) selectTab(static_cast<int>(SendMessageW(control(kIdTabs), TCM_GETCURSEL, 0, 0)));
        break;
    case kIdKeySettings:
        if (header.code == NM_DBLCLK) {
            const auto& activate = *asPointer<const NMITEMACTIVATE>(lParam);
            if (activate.iItem >= 0) {
                copyToClipboard(listViewText(header.hwndFrom, activate.iItem, 1, kKeySettingValueUnits),
                                u"主要設定の値", 0);
            }
        }
        break;
    case kIdFavoritesList:
        favoritesListNotify(lParam);
        break;
    }
}

bool onContextMenu(HWND target, LPARAM lParam) {
    if (target != control(kIdFavoritesList)) return false;
    favoritesContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return true;
}

void onTimer(MainWindowState& state, UINT_PTR timerId) {
    const auto found = state.flashedButtons.find(static_cast<int>(timerId));
    if (found == state.flashedButtons.end()) return;
    setControlText(found->first, found->second);
    state.flashedButtons.erase(found);
    KillTimer(state.window, timerId);
    InvalidateRect(state.window, nullptr, FALSE);
}

void onDropFiles(HDROP drop) {
    std::vector<wchar_t> buffer(kDropPathUnits, L'\0');
    const UINT length = DragQueryFileW(drop, 0, buffer.data(), kDropPathUnits);
    DragFinish(drop);
    if (length > 0) openImage(fromWide(buffer.data(), length));
}

LRESULT onCopyData(HWND window, const COPYDATASTRUCT* copy) {
    if (!copy) return 0;
    const std::optional<std::u16string> path = imagePathFromCopyData(copy->dwData, copy->lpData, copy->cbData);
    if (!path) return 0;
    openImage(*path);
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return 1;
}

void onClose(HWND window) {
    if (!confirmCloseWithUnsavedFavorite()) return;
    saveUiSettings(window);
    DestroyWindow(window);
}

void onDestroy(MainWindowState& state) {
    stopLoader(state.window);
    closeViewer();
    state.uiFont.reset();
    PostQuitMessage(0);
}

LRESULT handleMessage(MainWindowState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: onCreate(state); return 0;
    case WM_SIZE:
        if (control(kIdTabs)) layoutMainWindow();
        return 0;
    case WM_GETMINMAXINFO: onGetMinMaxInfo(state, *asPointer<MINMAXINFO>(lParam)); return 0;
    case WM_DPICHANGED: onDpiChanged(state, wParam, *asPointer<const RECT>(lParam)); return 0;
    case WM_PAINT: onPaint(window); return 0;
    case WM_PRINTCLIENT: paintMainWindow(state, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(controlColors(state, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_COMMAND: routeCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: onNotify(state, *asPointer<const NMHDR>(lParam), lParam); return 0;
    case WM_CONTEXTMENU:
        if (onContextMenu(reinterpret_cast<HWND>(wParam), lParam)) return 0;
        break;
    case WM_TIMER: onTimer(state, wParam); return 0;
    case WM_DROPFILES: onDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_COPYDATA: return onCopyData(window, asPointer<const COPYDATASTRUCT>(lParam));
    case WMU_LOAD_RESULT: takeLoadResult(asPointer<LoadResult>(lParam)); return 0;
    case WM_CLOSE: onClose(window); return 0;
    case WM_DESTROY: onDestroy(state); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) return attachState(window, wParam, lParam);
    MainWindowState* state = stateOf(window);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        detachState(window);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return handleMessage(*state, window, message, wParam, lParam);
    } catch (const std::exception& error) {
        reportError(error);
    }
    // A handler that raised leaves the message to the default processing, so
    // WM_CLOSE still destroys the window after a failed settings write.
    return DefWindowProcW(window, message, wParam, lParam);
}

MainWindowState* mainWindowState() {
    return gMainWindow;
}

HWND mainWindowHandle() {
    return gMainWindow ? gMainWindow->window : nullptr;
}

HWND control(int id) {
    HWND main = mainWindowHandle();
    return main ? GetDlgItem(main, id) : nullptr;
}

void setControlText(int id, std::u16string_view text) {
    const std::u16string copy(text);
    if (HWND target = control(id)) SetWindowTextW(target, wide(copy));
}

std::u16string controlText(int id) {
    HWND target = control(id);
    return target ? windowText(target) : std::u16string();
}

void setStatus(std::u16string_view text) {
    setControlText(kIdStatus, text);
}

void reportError(const std::exception& error) {
    const std::u16string message = toWide(std::string_view(error.what()));
    setStatus(message);
    showMessageBox(mainWindowHandle(), message, u"Tarnwick", MB_ICONWARNING);
}

bool copyFocusedKeySettingRow() {
    HWND list = control(kIdKeySettings);
    if (!list || GetFocus() != list) return false;
    const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0) return false;
    const std::u16string text = listViewText(list, row, 0, kKeySettingNameUnits) + u": " +
                                listViewText(list, row, 1, kKeySettingValueUnits);
    copyToClipboard(text, u"主要設定", 0);
    return true;
}

void endCopyFlashes() {
    MainWindowState* state = mainWindowState();
    if (!state) return;
    for (const auto& [id, label] : state->flashedButtons) {
        setControlText(id, label);
        KillTimer(state->window, static_cast<UINT_PTR>(id));
    }
    state->flashedButtons.clear();
}

}  // namespace viewer
