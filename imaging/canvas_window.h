// The preview canvas: a child window that shows one decoded image over a dark
// background and a checkerboard, fitted or zoomed, and pans and zooms it. The
// main window's two previews are not interactive; the viewer's canvas is
// (creation parameter non-null): it pans by dragging and zooms with the wheel.
#pragma once

#include <windows.h>

#include <memory>

#include "imaging/webp_image.h"

namespace viewer {

inline constexpr wchar_t kCanvasClass[] = L"TarnwickCanvas";

// Private messages of a canvas. Values are fixed: the main window, the viewer
// and tests send them directly.
//
// wParam 0; lParam points to a std::shared_ptr<WebpImage> (may be empty) that
// stays owned by the sender: the canvas copies the pointer to keep its own
// reference. The result is 0, or non-zero when the display bitmap could not be
// made (the canvas then keeps the image without a bitmap); setCanvasImage turns
// that into the exception.
inline constexpr UINT WMU_CANVAS_SET_IMAGE = WM_APP + 1;
// wParam 0, lParam 0: scale the image to fit, pan reset.
inline constexpr UINT WMU_CANVAS_FIT = WM_APP + 2;
// wParam 0, lParam 0: one image pixel per screen pixel, pan reset.
inline constexpr UINT WMU_CANVAS_ACTUAL_SIZE = WM_APP + 3;
// wParam non-zero zooms in by 1.25, 0 zooms out by 0.8, about the client centre; lParam 0.
inline constexpr UINT WMU_CANVAS_ZOOM_STEP = WM_APP + 4;

// Registers "TarnwickCanvas" once per process.
void registerCanvasClass(HINSTANCE instance);

// WMU_CANVAS_SET_IMAGE, raising "画像表示用のメモリを確保できません。" when the
// canvas could not make its bitmap. An exception cannot travel back through
// SendMessageW itself, so the canvas hands the failure back in its result.
void setCanvasImage(HWND canvas, const std::shared_ptr<WebpImage>& image);

// What a canvas shows and how, for tests and the viewer: the state's copy.
struct CanvasSnapshot {
    bool interactive = false;
    bool fitMode = true;
    bool dragging = false;
    double zoom = 1.0;
    double panX = 0;
    double panY = 0;
    std::shared_ptr<WebpImage> image;
    bool hasBitmap = false;
};
// False when the window is not a canvas.
bool canvasSnapshot(HWND canvas, CanvasSnapshot& out);

}  // namespace viewer
