// The preview canvas keeps the image it is given and paints its dark
// background; a click, like Enter or Space, asks the parent to open the viewer.
#include "imaging/canvas_window.h"

#include <memory>

#include "core/gdi_handles.h"
#include "imaging/webp_image.h"

namespace viewer {
namespace {

constexpr COLORREF kCanvasBackground = RGB(38, 41, 46);

struct CanvasState {
    std::shared_ptr<WebpImage> image;
};

CanvasState* canvasState(HWND window) {
    return reinterpret_cast<CanvasState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void paintCanvas(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    UniqueBrush background(CreateSolidBrush(kCanvasBackground));
    FillRect(dc, &client, background.get());
}

void notifyParent(HWND window) {
    SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), 0), 0);
}

LRESULT CALLBACK canvasWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(std::make_unique<CanvasState>().release()));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    CanvasState* state = canvasState(window);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        paintCanvas(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: paintCanvas(window, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN: notifyParent(window); return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_SPACE) notifyParent(window);
        return 0;
    case WMU_CANVAS_SET_IMAGE: {
        const auto* image = reinterpret_cast<const std::shared_ptr<WebpImage>*>(lParam);
        state->image = image ? *image : nullptr;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    case WM_NCDESTROY: {
        std::unique_ptr<CanvasState> owned(state);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void registerCanvasClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = canvasWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    wc.lpszClassName = kCanvasClass;
    RegisterClassExW(&wc);
}

}  // namespace viewer
