// The "TarnwickCanvas" window class. Painting fills the whole client area
// every time (no separate erase, so no flicker): background, then either the
// placeholder text or the checkerboard and the blended image.
#include "imaging/canvas_window.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "core/gdi_handles.h"
#include "core/window_class.h"
#include "core/window_state.h"
#include "imaging/canvas_geometry.h"
#include "imaging/display_bitmap.h"

namespace viewer {
namespace {

constexpr COLORREF kCanvasBackground = RGB(38, 38, 42);
constexpr COLORREF kPlaceholderText = RGB(205, 205, 210);
constexpr COLORREF kCheckerLight = RGB(210, 210, 210);
constexpr COLORREF kCheckerDark = RGB(170, 170, 170);
constexpr wchar_t kPlaceholder[] = L"画像プレビュー";

// One per window, made in WM_NCCREATE and freed in WM_NCDESTROY. The bitmap is derived from the
// image, so the two change together in setImage; an image without a bitmap means the bitmap could
// not be made. Pan and the last mouse position are in client pixels, not image pixels.
struct CanvasState {
    bool interactive = false;
    bool fitMode = true;
    bool dragging = false;
    double zoom = 1.0;
    double panX = 0;
    double panY = 0;
    std::int32_t lastX = 0;
    std::int32_t lastY = 0;
    std::shared_ptr<WebpImage> image;
    DisplayBitmap bitmap;

    // The geometry functions work on a CanvasView, so a zoom takes this copy, changes it and
    // writes it back through setView.
    CanvasView view() const { return {fitMode, zoom, panX, panY}; }
    void setView(const CanvasView& v) {
        fitMode = v.fitMode;
        zoom = v.zoom;
        panX = v.panX;
        panY = v.panY;
    }
};

CanvasState* stateOf(HWND window) { return windowState<CanvasState>(window); }

SIZE clientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

void fillRect(HDC dc, const PixelRect& r, HBRUSH brush) {
    const RECT rect{r.left, r.top, r.right, r.bottom};
    FillRect(dc, &rect, brush);
}

void paintCanvas(const CanvasState& state, HWND window, HDC dc) {
    const SIZE size = clientSize(window);
    RECT client{0, 0, size.cx, size.cy};
    UniqueBrush background(CreateSolidBrush(kCanvasBackground));
    FillRect(dc, &client, background.get());

    // An image whose bitmap failed takes this path too, so the paint code below can rely on both
    // being there.
    if (!state.image || !state.bitmap) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kPlaceholderText);
        DrawTextW(dc, kPlaceholder, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }

    const WebpImage& image = *state.image;
    const PixelRect destination = destinationRect(state.view(), image.width, image.height, size.cx, size.cy);
    const PixelRect visible = visiblePart(destination, size.cx, size.cy);
    if (!visible.empty()) {
        // One fill for the light cells, then only the dark ones.
        UniqueBrush light(CreateSolidBrush(kCheckerLight));
        UniqueBrush dark(CreateSolidBrush(kCheckerDark));
        fillRect(dc, visible, light.get());
        forEachCheckerCell(visible, [&](const PixelRect& cell, bool isDark) {
            if (isDark) fillRect(dc, cell, dark.get());
        });
    }

    // Declared before the selection, so it is destroyed after it: the bitmap leaves the DC while
    // the DC still exists.
    const UniqueMemoryDc memory(CreateCompatibleDC(dc));
    if (!memory) return;
    const SelectedObject selected(memory.get(), state.bitmap.get());
    // AC_SRC_ALPHA expects colour already premultiplied by alpha; the constant 255 leaves the
    // per-pixel alpha as it is.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The full destination is passed, not the visible part, because the source is the whole image
    // and clipping one side alone would change the scale. GDI clips what falls outside the client
    // area.
    AlphaBlend(dc, destination.left, destination.top, destination.width(), destination.height(), memory.get(), 0, 0,
               static_cast<int>(image.width), static_cast<int>(image.height), blend);
}

void invalidate(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
}

// Reports a click the way a standard control does, with notification code 0. The lParam is 0
// rather than the window handle, so the parent has to tell its canvases apart by control id.
void notifyParent(HWND window) {
    SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), 0), 0);
}

// The lParam points at the sender's shared_ptr, which is copied here, so the message must be sent
// and not posted. A null lParam or an empty pointer clears the canvas. The old bitmap goes first,
// so two never take memory at once. The zoom is left alone, since fit mode ignores it.
LRESULT setImage(CanvasState& state, HWND window, LPARAM lParam) {
    state.bitmap.reset();
    const auto* given = reinterpret_cast<const std::shared_ptr<WebpImage>*>(lParam);
    state.image = given ? *given : nullptr;
    state.fitMode = true;
    state.panX = 0;
    state.panY = 0;
    LRESULT result = kCanvasImageShown;
    if (state.image) {
        try {
            state.bitmap = makeDisplayBitmap(*state.image);
        } catch (const std::exception&) {
            // The bitmap's one failure; its message is raised by the sender.
            result = kCanvasBitmapFailed;
        }
    }
    // Reached after a failure as well, so the previous picture gives way to the placeholder.
    invalidate(window);
    return result;
}

void zoomAboutPoint(CanvasState& state, HWND window, double ax, double ay, double factor) {
    if (!state.image) return;
    const SIZE size = clientSize(window);
    CanvasView view = state.view();
    zoomAbout(view, state.image->width, state.image->height, size.cx, size.cy, ax, ay, factor);
    state.setView(view);
    invalidate(window);
}

void onKey(CanvasState& state, HWND window, WPARAM key) {
    switch (key) {
    case VK_RETURN:
    case VK_SPACE:
        if (!state.interactive) notifyParent(window);
        break;
    case 'F':
    case '0': SendMessageW(window, WMU_CANVAS_FIT, 0, 0); break;
    case '1': SendMessageW(window, WMU_CANVAS_ACTUAL_SIZE, 0, 0); break;
    case VK_ADD:
    case VK_OEM_PLUS: SendMessageW(window, WMU_CANVAS_ZOOM_STEP, 1, 0); break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: SendMessageW(window, WMU_CANVAS_ZOOM_STEP, 0, 0); break;
    // Posted, not sent, so this handler returns before the close is processed; a close handled
    // inside it could destroy the canvas and free the state still in use here.
    case VK_ESCAPE: PostMessageW(GetParent(window), WM_CLOSE, 0, 0); break;
    }
}

LRESULT handleMessage(CanvasState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT.
        const HDC dc = BeginPaint(window, &paint);
        paintCanvas(state, window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: paintCanvas(state, window, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ERASEBKGND: return 1;
    // The fit scale and the centre both depend on the client size, so the whole area is redrawn,
    // not just the newly exposed strip.
    case WM_SIZE: invalidate(window); return 0;
    case WM_KEYDOWN: onKey(state, window, wParam); return 0;
    case WM_LBUTTONDOWN:
        if (!state.interactive) {
            notifyParent(window);
            return 0;
        }
        SetFocus(window);
        // Capture keeps the mouse messages coming when the drag leaves the window.
        SetCapture(window);
        // Under capture the position can be negative, so the words are read as signed: 0xFFFB is
        // -5, not 65531.
        state.lastX = static_cast<short>(LOWORD(lParam));
        state.lastY = static_cast<short>(HIWORD(lParam));
        state.dragging = true;
        return 0;
    case WM_MOUSEMOVE:
        if (state.dragging) {
            const int x = static_cast<short>(LOWORD(lParam));
            const int y = static_cast<short>(HIWORD(lParam));
            // Moving from x = 100 to x = 107 adds 7 to the pan, and 107 becomes the base for the
            // next move.
            state.panX += x - state.lastX;
            state.panY += y - state.lastY;
            state.lastX = x;
            state.lastY = y;
            invalidate(window);
        }
        return 0;
    case WM_LBUTTONUP:
        state.dragging = false;
        if (GetCapture() == window) ReleaseCapture();
        return 0;
    // Another window can take the capture without a button-up arriving here; the drag must end
    // then too.
    case WM_CAPTURECHANGED: state.dragging = false; return 0;
    case WM_LBUTTONDBLCLK:
        SendMessageW(window, state.fitMode ? WMU_CANVAS_ACTUAL_SIZE : WMU_CANVAS_FIT, 0, 0);
        return 0;
    case WM_MOUSEWHEEL: {
        if (!state.interactive) return 0;
        // Unlike the other mouse messages, the wheel carries screen coordinates, which are
        // negative on a monitor left of or above the primary one.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(window, &at);
        // One notch up (120) gives 1.25, two give 1.5625, and one notch down gives 0.8.
        zoomAboutPoint(state, window, at.x, at.y, wheelFactor(GET_WHEEL_DELTA_WPARAM(wParam)));
        return 0;
    }
    case WMU_CANVAS_SET_IMAGE: return setImage(state, window, lParam);
    case WMU_CANVAS_FIT:
        state.fitMode = true;
        state.panX = state.panY = 0;
        invalidate(window);
        return 0;
    case WMU_CANVAS_ACTUAL_SIZE:
        state.fitMode = false;
        state.zoom = 1.0;
        state.panX = state.panY = 0;
        invalidate(window);
        return 0;
    case WMU_CANVAS_ZOOM_STEP: {
        const SIZE size = clientSize(window);
        zoomAboutPoint(state, window, size.cx / 2, size.cy / 2, wParam ? kZoomInStep : kZoomOutStep);
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK canvasWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto state = std::make_unique<CanvasState>();
        const auto* role = createParam<CanvasRole>(lParam);
        // A canvas created without a parameter has a null role and stays non-interactive.
        state->interactive = role && role->interactive;
        giveWindowState(window, std::move(state));
        return TRUE;
    }
    CanvasState* state = stateOf(window);
    // Covers messages that arrive while no state is attached, before WM_NCCREATE or after
    // WM_NCDESTROY.
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Ownership moves to this local, so the state is freed when the block ends.
        std::unique_ptr<CanvasState> owned = takeWindowState<CanvasState>(window);
        owned->bitmap.reset();
        owned->image.reset();
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return handleMessage(*state, window, message, wParam, lParam);
}

}  // namespace

bool registerCanvasClass(HINSTANCE instance) {
    return registerWindowClass(instance, {kCanvasClass, canvasWindowProc, CS_DBLCLKS, IDC_HAND});
}

void setCanvasImage(HWND canvas, const std::shared_ptr<WebpImage>& image) {
    // This copy outlives the send, which returns only after the canvas has taken its own
    // reference.
    std::shared_ptr<WebpImage> handed = image;
    if (SendMessageW(canvas, WMU_CANVAS_SET_IMAGE, 0, reinterpret_cast<LPARAM>(&handed)) == kCanvasBitmapFailed)
        throw std::runtime_error(kDisplayBitmapFailedMessage);
}

bool canvasSnapshot(HWND canvas, CanvasSnapshot& out) {
    wchar_t name[32] = {};
    // The class is checked first because the stored pointer of another kind of window would be
    // read as a CanvasState. An invalid handle yields no name and also returns false.
    if (!GetClassNameW(canvas, name, 32) || std::wstring(name) != kCanvasClass) return false;
    const CanvasState* state = stateOf(canvas);
    if (!state) return false;
    // The snapshot shares ownership of the image, so the pixels stay alive even if the canvas
    // moves on to another one.
    out = {state->interactive, state->fitMode, state->dragging, state->zoom, state->panX, state->panY,
           state->image, static_cast<bool>(state->bitmap)};
    return true;
}

}  // namespace viewer
