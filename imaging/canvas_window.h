// The preview canvas: a child window that shows one decoded image over a dark
// background and a checkerboard, fitted or zoomed, and pans and zooms it. The
// main window's two previews are not interactive; the viewer's canvas is
// (creation parameter kInteractiveCanvasRole): it pans by dragging and zooms
// with the wheel.
#pragma once

#include <windows.h>

#include <memory>

#include "core/window_messages.h"
#include "imaging/webp_image.h"

namespace viewer {

inline constexpr wchar_t kCanvasClass[] = L"TarnwickCanvas";

// The creation parameter of the viewer's canvas, which pans and zooms; the
// previews are created without one.
struct CanvasRole {
    bool interactive = false;
};
inline constexpr CanvasRole kInteractiveCanvasRole{true};

// The canvas's private messages (WMU_CANVAS_*) are declared with the
// program's others in core/window_messages.h.

// Registers "TarnwickCanvas"; false when the class cannot be registered.
bool registerCanvasClass(HINSTANCE instance);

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
