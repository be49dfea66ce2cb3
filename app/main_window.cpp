/*
 * Runs the main window's life and hands its messages to the functions that do the work.
 * WM_NCCREATE attaches a heap-allocated state to the window, WM_CREATE builds the controls and
 * starts the loader, and WM_NCDESTROY takes the state back and destroys it. In between,
 * mainWindowProc looks up the state and runs handleMessage under runGuarded, so that a handler
 * that raises ends in the default processing. gMainWindow names the window while its state is
 * attached, which lets other code reach the state by handle.
 */
#include "app/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <memory>
#include <vector>

#include "app/control_ids.h"
#include "app/folder_browser.h"
#include "app/copy_text.h"
#include "app/dropped_files.h"
#include "app/image_info_view.h"
#include "app/loader.h"
#include "app/main_commands.h"
#include "app/main_controls.h"
#include "app/main_layout.h"
#include "app/main_paint.h"
#include "core/window_messages.h"
#include "app/open_image.h"
#include "app/settings.h"
#include "core/dpi.h"
#include "core/win_text.h"
#include "core/window_state.h"
#include "favorites_ui/favorites_page.h"
#include "imaging/viewer_window.h"

namespace viewer {
namespace {

HWND gMainWindow = nullptr;

MainWindowState* stateOf(HWND window) { return windowState<MainWindowState>(window); }

// The callbacks hold a raw pointer to the state, which works because the state stays at one heap
// address and owns the page that holds them. Window and folders are copied here, so they must be
// set in the state before the call.
FavoritesHost favoritesHost(MainWindowState& state) {
    FavoritesHost host;
    host.window = state.window;
    host.favoritesDir = state.paths.favoritesDir;
    host.templatesDir = state.paths.templatesDir;
    MainWindowState* owner = &state;  // the page lives inside the state
    host.setStatus = [owner](std::u16string_view text) { setStatus(*owner, text); };
    host.copyText = [owner](const std::u16string& text, const std::u16string& label, int feedbackControlId) {
        copyToClipboard(*owner, text, label, feedbackControlId);
    };
    host.reportError = [owner](const std::exception& error) { reportError(*owner, error); };
    host.endCopyFlashes = [owner] { endCopyFlashes(*owner); };
    host.setTip = [owner](int id, const std::u16string& text) { setControlTip(*owner, id, text); };
    host.setTabCaption = [owner](std::u16string_view caption) { setTabCaption(*owner, kFavoritesTab, caption); };
    host.layout = [owner] { layoutMainWindow(*owner); };
    return host;
}

LRESULT attachState(HWND window, WPARAM wParam, LPARAM lParam) {
    const MainWindowSetup* setup = createParam<MainWindowSetup>(lParam);
    // FALSE from WM_NCCREATE makes the window creation fail.
    if (!setup) return FALSE;  // made only by placeMainWindow, which hands the setup
    auto state = std::make_unique<MainWindowState>();
    state->window = window;
    state->paths = setup->paths;
    state->settings = setup->settings;
    state->favorites.host = favoritesHost(*state);
    state->imageShown = imageShown;
    giveWindowState(window, std::move(state));
    gMainWindow = window;  // the state is owned by the window until WM_NCDESTROY
    return DefWindowProcW(window, WM_NCCREATE, wParam, lParam);
}

void detachState(HWND window) {
    // The local owner destroys the state when the function returns, after gMainWindow is cleared,
    // so mainWindowStateOf finds nothing during the destruction.
    const auto state = takeWindowState<MainWindowState>(window);
    if (gMainWindow == window) gMainWindow = nullptr;
}

// The order carries dependencies: the font needs the DPI, the editor reset and the refresh need
// the controls, and the loader, which posts its results to this window, starts after them.
void onCreate(MainWindowState& state, const MainWindowSetup& setup) {
    state.windowDpi = static_cast<int>(GetDpiForWindow(state.window));
    state.uiFont = makeUiFont(state.windowDpi);
    createMainWindowControls(state);
    resetFavoriteEditor(state.favorites);
    refreshImageInfo(state);
    state.loader = startLoader(state.window, setup.readers);
    DragAcceptFiles(state.window, TRUE);
}

void onGetMinMaxInfo(const MainWindowState& state, MINMAXINFO& info) {
    // In pixels: 720 DIP at 144 DPI become 1080.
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
    // EnumChildWindows also reaches children of children, such as a list's header.
    EnumChildWindows(state.window, setFontOnChild, reinterpret_cast<LPARAM>(font.get()));
    state.uiFont = std::move(font);  // the old font goes only after no child uses it
    SetWindowPos(state.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Not left to WM_SIZE, which comes only when the size really changes, while the new DPI and
    // font call for a layout in any case.
    layoutMainWindow(state);
}

void onPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // Screen painting and print requests share paintMainWindow this way. The nested message passes
    // through mainWindowProc's own guard, so EndPaint is still reached when painting raises.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    EndPaint(window, &paint);
}

LRESULT onNotify(MainWindowState& state, const NMHDR& header, LPARAM lParam) {
    switch (header.idFrom) {
    case kIdTabs:
        if (header.code == TCN_SELCHANGE) {
            // The control has already moved its selection when this arrives, so it is asked for
            // the new index.
            selectTab(state, static_cast<int>(SendMessageW(control(state, kIdTabs), TCM_GETCURSEL, 0, 0)));
        }
        break;
    case kIdKeySettings:
        if (header.code == NM_DBLCLK) copyKeySettingValue(state, asPointer<const NMITEMACTIVATE>(lParam)->iItem);
        break;
    case kIdFavoritesList: return favoritesListNotify(state.favorites, lParam);
    }
    return 0;
}

bool onContextMenu(MainWindowState& state, HWND target, LPARAM lParam) {
    if (target != control(state, kIdFavoritesList)) return false;
    favoritesContextMenu(state.favorites, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return true;
}

void onDropFiles(MainWindowState& state, HDROP drop) {
    const std::u16string path = takeFirstDroppedPath(drop);
    if (!path.empty()) openImage(state, path);
}

LRESULT onCopyData(MainWindowState& state, const COPYDATASTRUCT* copy) {
    if (!copy) return 0;
    const std::optional<std::u16string> path = imagePathFromCopyData(copy->dwData, copy->lpData, copy->cbData);
    // A closing window refuses, so the sender opens the image itself.
    if (!path || !openImage(state, *path)) return 0;
    // SetForegroundWindow alone would leave a minimized window minimized.
    if (IsIconic(state.window)) ShowWindow(state.window, SW_RESTORE);
    SetForegroundWindow(state.window);
    return 1;
}

void onClose(MainWindowState& state) {
    // A refusal leaves the window open and the settings unwritten.
    if (!confirmCloseWithUnsavedFavorite(state.favorites)) return;
    saveUiSettings(state.paths.settingsPath, state.settings, state.window);
    DestroyWindow(state.window);
}

void onDestroy(MainWindowState& state) {
    // The loader is empty when WM_CREATE raised before starting it. It is stopped here, while the
    // window still exists, because results already posted to the window have to be destroyed too.
    if (state.loader) stopLoader(*state.loader);
    closeViewer(state.viewer);
    state.uiFont.reset();
    PostQuitMessage(0);
}

LRESULT handleMessage(MainWindowState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // The parameter is not null here: attachState refuses a window without a setup, and both
    // messages carry the same creation parameter.
    case WM_CREATE: onCreate(state, *createParam<MainWindowSetup>(lParam)); return 0;
    case WM_SIZE:
        // There is no tab control until WM_CREATE has made it, and nothing to place before that.
        if (control(state, kIdTabs)) layoutMainWindow(state);
        return 0;
    case WM_GETMINMAXINFO: onGetMinMaxInfo(state, *asPointer<MINMAXINFO>(lParam)); return 0;
    case WM_DPICHANGED: onDpiChanged(state, wParam, *asPointer<const RECT>(lParam)); return 0;
    case WM_PAINT: onPaint(window); return 0;
    case WM_PRINTCLIENT: paintMainWindow(state, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(controlColors(state, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_COMMAND: routeCommand(state, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: return onNotify(state, *asPointer<const NMHDR>(lParam), lParam);
    case WM_CONTEXTMENU:
        if (onContextMenu(state, reinterpret_cast<HWND>(wParam), lParam)) return 0;
        break;
    case WM_TIMER: endCopyFlash(state, wParam); return 0;
    case WM_DROPFILES: onDropFiles(state, reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_COPYDATA: return onCopyData(state, asPointer<const COPYDATASTRUCT>(lParam));
    case WMU_LOAD_RESULT: takeLoadResult(state, asPointer<LoadResult>(lParam)); return 0;
    case WMU_FOLDER_LISTED: takeFolderListing(state, asPointer<FolderListing>(lParam)); return 0;
    case WMU_VIEWER_IMAGE: takeViewerImage(state, asPointer<ViewerImage>(lParam)); return 0;
    case WM_APPCOMMAND:
        if (const std::optional<BrowseKey> key = browseKeyOfAppCommand(lParam)) {
            browseFolder(state, *key);
            // TRUE tells the system that the key was used; other keys go on to DefWindowProcW.
            return TRUE;
        }
        break;
    case WM_CLOSE: onClose(state); return 0;
    case WM_DESTROY: onDestroy(state); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) return attachState(window, wParam, lParam);
    MainWindowState* state = stateOf(window);
    // Some messages, WM_GETMINMAXINFO for one, arrive before WM_NCCREATE, when no state exists.
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Kept out of handleMessage because this destroys the state; the pointer must not be used
        // after it.
        detachState(window);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (runGuarded(*state, [&] { result = handleMessage(*state, window, message, wParam, lParam); })) return result;
    // A handler that raised leaves the message to the default processing, so
    // WM_CLOSE still destroys the window after a failed settings write.
    return DefWindowProcW(window, message, wParam, lParam);
}

MainWindowState* mainWindowStateOf(HWND window) {
    // The comparison comes first because the data stored with another window need not be a
    // MainWindowState.
    return window && window == gMainWindow ? stateOf(window) : nullptr;
}

HWND mainWindowHandle() {
    return gMainWindow;
}

void openImageInWindow(HWND window, const std::u16string& path) {
    // This entry does not pass through mainWindowProc, hence a guard of its own; a handle other
    // than the main window's is ignored.
    if (MainWindowState* state = mainWindowStateOf(window)) runGuarded(*state, [&] { openImage(*state, path); });
}

}  // namespace viewer
