/*
 * Creates, lays out and tears down the top-level window that shows one decoded image. The caller's
 * slot owns the state; a raw pointer to it travels through CreateWindowExW into GWLP_USERDATA,
 * where the window procedure looks it up for later messages. Button commands and wheel turns are
 * passed on to the canvas child. Closing is synchronous: WM_CLOSE ends in WM_NCDESTROY, which
 * frees the state and empties the slot, so the next viewer can take it at once. The window class
 * must be registered before a viewer is opened.
 */
#include "imaging/viewer_window.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/child_window.h"
#include "core/dpi.h"
#include "core/win_text.h"
#include "core/window_class.h"
#include "core/windows_path.h"
#include "imaging/canvas_window.h"
#include "imaging/decode_image.h"

namespace viewer {
namespace {

constexpr int kInitialWidth = 960;  // DIP
constexpr int kInitialHeight = 760;
// One button width plus a gap of 8: the four buttons start at 8, 88, 168 and 248, and the last
// ends at 320, left of the help line at 336. A wider or fifth button means moving kHelpLeft too.
constexpr int kButtonPitch = 80;
constexpr int kButtonLeft = 8;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 28;
constexpr int kButtonTop = 8;
constexpr int kHelpLeft = 336;
constexpr int kHelpTop = 12;
constexpr int kHelpHeight = 24;
constexpr int kHelpRightMargin = 8;
// The buttons end at 8 + 28 = 36, which leaves 8 above the canvas.
constexpr int kCanvasTop = 44;

// The zoom buttons, left to right; they take the stock GUI font.
constexpr ControlDef kViewerButtons[] = {
    {kIdViewerFit, L"BUTTON", L"全体 (F)", WS_TABSTOP},
    {kIdViewerActualSize, L"BUTTON", L"100% (1)", WS_TABSTOP},
    {kIdViewerZoomIn, L"BUTTON", L"＋", WS_TABSTOP},
    {kIdViewerZoomOut, L"BUTTON", L"－", WS_TABSTOP},
};

// Created after the buttons, so Tab goes from the buttons to the canvas. The
// help line and the canvas keep their classes' default font.
constexpr ControlDef kViewerPlainControls[] = {
    {kIdViewerHelp, L"STATIC", L"ホイール: 拡大縮小 / ドラッグ: 移動 / ダブルクリック: 全体・100%", 0},
    {kIdViewerCanvas, kCanvasClass, L"", WS_TABSTOP, 0, nullptr, &kInteractiveCanvasRole},
};

// Null until WM_NCCREATE has attached the state and again after WM_NCDESTROY. Windows sends
// WM_GETMINMAXINFO before WM_NCCREATE, so the window procedure has to cope with null.
ViewerState* stateOf(HWND window) {
    return reinterpret_cast<ViewerState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

int layoutDpi(const ViewerState& state) {
    return state.dpi > 0 ? state.dpi : static_cast<int>(GetDpiForWindow(state.window));
}

// Runs inside CreateWindowExW, before it has returned a handle. Storing the handle here lets the
// WM_SIZE sent during creation find the children through the state. Returning FALSE stops the
// creation.
LRESULT attachState(HWND window, WPARAM wParam, LPARAM lParam) {
    auto* state = static_cast<ViewerState*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (!state) return FALSE;
    state->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    return DefWindowProcW(window, WM_NCCREATE, wParam, lParam);
}

// The last message the window gets: its state goes with its slot's entry.
void detachState(HWND window, ViewerState& state) {
    // Cleared before the state is freed, so a message arriving later finds null and gets default
    // handling.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ViewerSlot* slot = state.slot;
    // Destroys `state` itself, so nothing may use it afterwards. The comparison keeps a slot that
    // holds another viewer's state untouched.
    if (slot && slot->open.get() == &state) slot->open.reset();
}

// Turns exceptions into a result, since none may unwind through the window procedure into Windows.
// On false, WM_CREATE answers -1 and Windows destroys the window.
bool createChildren(HWND window) {
    try {
        const HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        for (const ControlDef& def : kViewerButtons) createChildControl(window, def, guiFont);
        for (const ControlDef& def : kViewerPlainControls) createChildControl(window, def, nullptr);
        return true;
    } catch (const std::exception&) {
        return false;  // CreateWindowExW then fails, and openViewer says so
    }
}

void layoutViewer(const ViewerState& state, int width, int height) {
    const int dpi = layoutDpi(state);
    const auto s = [dpi](int v) { return scaled(v, dpi); };
    int left = kButtonLeft;
    for (const ControlDef& def : kViewerButtons) {
        if (HWND button = GetDlgItem(state.window, def.id))
            MoveWindow(button, s(left), s(kButtonTop), s(kButtonWidth), s(kButtonHeight), TRUE);
        // Advances even when a button is absent, so the others keep their places.
        left += kButtonPitch;
    }
    if (HWND help = GetDlgItem(state.window, kIdViewerHelp))
        MoveWindow(help, s(kHelpLeft), s(kHelpTop), std::max(width - s(kHelpLeft + kHelpRightMargin), 1),
                   s(kHelpHeight), TRUE);
    if (HWND canvas = GetDlgItem(state.window, kIdViewerCanvas))
        MoveWindow(canvas, 0, s(kCanvasTop), width, std::max(height - s(kCanvasTop), 1), TRUE);
}

void onCommand(const ViewerState& state, int id) {
    const HWND canvas = GetDlgItem(state.window, kIdViewerCanvas);
    switch (id) {
    case kIdViewerFit: SendMessageW(canvas, WMU_CANVAS_FIT, 0, 0); break;
    case kIdViewerActualSize: SendMessageW(canvas, WMU_CANVAS_ACTUAL_SIZE, 0, 0); break;
    // wParam carries the direction: 1 for in, 0 for out.
    case kIdViewerZoomIn: SendMessageW(canvas, WMU_CANVAS_ZOOM_STEP, 1, 0); break;
    case kIdViewerZoomOut: SendMessageW(canvas, WMU_CANVAS_ZOOM_STEP, 0, 0); break;
    }
    // After any button the keys F, 0, 1, + and - work at once.
    SetFocus(canvas);
}

void onDpiChanged(ViewerState& state, WPARAM wParam, const RECT& suggested) {
    // Must come before SetWindowPos, which sends WM_SIZE before it returns; the layout done there
    // already needs the new DPI.
    state.dpi = HIWORD(wParam);
    SetWindowPos(state.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK viewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) return attachState(window, wParam, lParam);
    ViewerState* state = stateOf(window);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: return createChildren(window) ? 0 : -1;
    case WM_SIZE: layoutViewer(*state, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_COMMAND: onCommand(*state, LOWORD(wParam)); return 0;
    // A wheel message that a focused button leaves unhandled climbs to this window, its parent;
    // sending it down lets the wheel reach the canvas all the same.
    case WM_MOUSEWHEEL: SendMessageW(GetDlgItem(window, kIdViewerCanvas), message, wParam, lParam); return 0;
    case WM_DPICHANGED: onDpiChanged(*state, wParam, *reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_APPCOMMAND:
        // The mouse's back and forward buttons browse the owner's folder:
        // the viewer shows what its owner has open.
        if (HWND owner = GetWindow(window, GW_OWNER)) return SendMessageW(owner, message, wParam, lParam);
        break;
    case WM_NCDESTROY: detachState(window, *state); break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

ViewerSlot::~ViewerSlot() {
    closeViewer(*this);
    // A viewer that refused to close (none does) must not reach a freed slot.
    if (open) open->slot = nullptr;
}

bool registerViewerClass(HINSTANCE instance) {
    // Windows accepts a system colour index plus 1 in place of a brush handle.
    return registerWindowClass(instance, {kViewerClass, viewerWindowProc, CS_DBLCLKS, IDC_HAND,
                                          reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)});
}

std::u16string viewerTitle(const std::u16string& path, std::uint32_t width, std::uint32_t height) {
    std::u16string title = pathFileName(path);
    title += u" — ";
    for (char c : std::to_string(width)) title += static_cast<char16_t>(c);
    title += u" × ";
    for (char c : std::to_string(height)) title += static_cast<char16_t>(c);
    return title;
}

void openViewer(ViewerSlot& slot, HWND owner, const std::u16string& path) {
    auto image = std::make_shared<WebpImage>(decodeImage(path, 0));
    // Empties the slot before it is refilled. Otherwise the assignment below would free a state
    // that the old window still points to.
    closeViewer(slot);

    // The new window does not exist yet, so its initial size follows the owner's DPI.
    const int dpi = static_cast<int>(GetDpiForWindow(owner));
    const std::u16string title = viewerTitle(path, image->width, image->height);
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE));
    // Filled before CreateWindowExW, because WM_NCCREATE, WM_CREATE and WM_SIZE arrive during that
    // call and use the state.
    slot.open = std::make_unique<ViewerState>();
    slot.open->imagePath = path;
    slot.open->slot = &slot;
    const HWND window = CreateWindowExW(0, kViewerClass, wide(title), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, scaled(kInitialWidth, dpi), scaled(kInitialHeight, dpi),
                                        owner, nullptr, instance, slot.open.get());
    if (!window) {
        // A window that got as far as WM_NCCREATE has emptied the slot already.
        slot.open.reset();
        throw std::runtime_error("画像表示ウィンドウを作成できません。");
    }

    // A bitmap that cannot be made is reported after the window is shown:
    // the viewer stays open with the placeholder.
    const HWND canvas = GetDlgItem(window, kIdViewerCanvas);
    std::exception_ptr failure;
    try {
        setCanvasImage(canvas, image);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    ShowWindow(window, IsWindowVisible(owner) ? SW_SHOW : SW_HIDE);
    SetFocus(canvas);
    if (failure) std::rethrow_exception(failure);
}

void showInViewer(ViewerSlot& slot, const std::u16string& path, const std::shared_ptr<WebpImage>& image,
                  std::uint32_t width, std::uint32_t height) {
    if (!slot.open) return;
    slot.open->imagePath = path;
    // Width and height count only with an image; without one they are ignored.
    const std::u16string title = image ? viewerTitle(path, width, height) : pathFileName(path);
    SetWindowTextW(slot.open->window, wide(title));
    setCanvasImage(GetDlgItem(slot.open->window, kIdViewerCanvas), image);
}

void closeViewer(ViewerSlot& slot) {
    // DefWindowProcW answers WM_CLOSE by destroying the window, so slot.open is already empty when
    // SendMessageW returns and must be tested again before use.
    if (slot.open && IsWindow(slot.open->window)) SendMessageW(slot.open->window, WM_CLOSE, 0, 0);
}

HWND viewerWindow(const ViewerSlot& slot) {
    return slot.open ? slot.open->window : nullptr;
}

}  // namespace viewer
