#include "imaging/viewer_window.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <stdexcept>

#include "core/dpi.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "imaging/canvas_window.h"
#include "imaging/decode_image.h"

namespace viewer {
namespace {

constexpr int kInitialWidth = 960;
constexpr int kInitialHeight = 760;
constexpr int kButtonPitch = 80;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 28;
constexpr int kButtonTop = 8;
constexpr int kHelpLeft = 336;
constexpr int kHelpTop = 12;
constexpr int kHelpHeight = 24;
constexpr int kCanvasTop = 44;

struct ChildSpec {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
};

constexpr ChildSpec kChildren[] = {
    {kIdViewerFit, L"BUTTON", L"全体 (F)", WS_TABSTOP},
    {kIdViewerActualSize, L"BUTTON", L"100% (1)", WS_TABSTOP},
    {kIdViewerZoomIn, L"BUTTON", L"＋", WS_TABSTOP},
    {kIdViewerZoomOut, L"BUTTON", L"－", WS_TABSTOP},
    {kIdViewerHelp, L"STATIC", L"ホイール: 拡大縮小 / ドラッグ: 移動 / ダブルクリック: 全体・100%", 0},
    {kIdViewerCanvas, kCanvasClass, L"", WS_TABSTOP},
};

HWND gViewer = nullptr;

// The DPI the layout uses. Windows reports a window's DPI with
// GetDpiForWindow, and after WM_DPICHANGED that is the DPI the message
// carried; the viewer keeps the carried value in its user data so the layout
// follows the message itself, also where the system's answer lags behind.
int viewerDpi(HWND window) {
    const LONG_PTR stored = GetWindowLongPtrW(window, GWLP_USERDATA);
    return stored > 0 ? static_cast<int>(stored) : static_cast<int>(GetDpiForWindow(window));
}

void createChildren(HWND window) {
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    const HGDIOBJ guiFont = GetStockObject(DEFAULT_GUI_FONT);
    for (const ChildSpec& child : kChildren) {
        // The canvas's creation parameter marks the interactive role.
        void* parameter = child.id == kIdViewerCanvas ? reinterpret_cast<void*>(1) : nullptr;
        const HWND created =
            CreateWindowExW(0, child.className, child.text, WS_CHILD | WS_VISIBLE | child.style, 0, 0, 1, 1, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(child.id)), instance, parameter);
        if (created && child.id <= kIdViewerZoomOut) SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), FALSE);
    }
}

void layoutViewer(HWND window, int width, int height) {
    const int dpi = viewerDpi(window);
    const auto s = [dpi](int v) { return scaled(v, dpi); };
    for (int i = 1; i <= 4; ++i) {
        if (HWND button = GetDlgItem(window, i))
            MoveWindow(button, s(kButtonPitch * i - (kButtonPitch - 8)), s(kButtonTop), s(kButtonWidth),
                       s(kButtonHeight), TRUE);
    }
    if (HWND help = GetDlgItem(window, kIdViewerHelp))
        MoveWindow(help, s(kHelpLeft), s(kHelpTop), std::max(width - s(kHelpLeft + 8), 1), s(kHelpHeight), TRUE);
    if (HWND canvas = GetDlgItem(window, kIdViewerCanvas))
        MoveWindow(canvas, 0, s(kCanvasTop), width, std::max(height - s(kCanvasTop), 1), TRUE);
}

LRESULT CALLBACK viewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: createChildren(window); return 0;
    case WM_SIZE: layoutViewer(window, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_COMMAND: {
        const HWND canvas = GetDlgItem(window, kIdViewerCanvas);
        switch (LOWORD(wParam)) {
        case kIdViewerFit: SendMessageW(canvas, WMU_CANVAS_FIT, 0, 0); break;
        case kIdViewerActualSize: SendMessageW(canvas, WMU_CANVAS_ACTUAL_SIZE, 0, 0); break;
        case kIdViewerZoomIn: SendMessageW(canvas, WMU_CANVAS_ZOOM_STEP, 1, 0); break;
        case kIdViewerZoomOut: SendMessageW(canvas, WMU_CANVAS_ZOOM_STEP, 0, 0); break;
        }
        SetFocus(canvas);
        return 0;
    }
    case WM_MOUSEWHEEL: SendMessageW(GetDlgItem(window, kIdViewerCanvas), message, wParam, lParam); return 0;
    case WM_DPICHANGED: {
        SetWindowLongPtrW(window, GWLP_USERDATA, HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY:
        if (gViewer == window) gViewer = nullptr;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void registerViewerClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = viewerWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kViewerClass;
    RegisterClassExW(&wc);
}

std::u16string viewerTitle(const std::u16string& path, std::uint32_t width, std::uint32_t height) {
    std::u16string title = pathFileName(path);
    title += u" — ";
    for (char c : std::to_string(width)) title += static_cast<char16_t>(c);
    title += u" × ";
    for (char c : std::to_string(height)) title += static_cast<char16_t>(c);
    return title;
}

void openViewer(HWND owner, const std::u16string& path) {
    auto image = std::make_shared<WebpImage>(decodeImage(path, 0));
    closeViewer();

    const int dpi = static_cast<int>(GetDpiForWindow(owner));
    const std::u16string title = viewerTitle(path, image->width, image->height);
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE));
    const HWND window = CreateWindowExW(0, kViewerClass, wide(title), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, scaled(kInitialWidth, dpi), scaled(kInitialHeight, dpi),
                                        owner, nullptr, instance, nullptr);
    if (!window) throw std::runtime_error("画像表示ウィンドウを作成できません。");
    gViewer = window;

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

void closeViewer() {
    if (gViewer && IsWindow(gViewer)) SendMessageW(gViewer, WM_CLOSE, 0, 0);
}

HWND currentViewer() {
    return gViewer;
}

}  // namespace viewer
