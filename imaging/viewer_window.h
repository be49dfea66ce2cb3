// The viewer: a top-level window owned by the main window that shows one image
// at full size in an interactive canvas, with zoom buttons and a help line. At
// most one exists per owner; opening another replaces it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/webp_image.h"

namespace viewer {

inline constexpr wchar_t kViewerClass[] = L"TarnwickViewer";

// Child control ids of the viewer.
inline constexpr int kIdViewerFit = 1;
inline constexpr int kIdViewerActualSize = 2;
inline constexpr int kIdViewerZoomIn = 3;
inline constexpr int kIdViewerZoomOut = 4;
inline constexpr int kIdViewerCanvas = 10;
inline constexpr int kIdViewerHelp = 11;

struct ViewerSlot;

// What one viewer window keeps. Made by openViewer, attached to the window in
// WM_NCCREATE (GWLP_USERDATA) and owned by the slot of the window that opened
// it; the window's WM_NCDESTROY empties that slot.
struct ViewerState {
    HWND window = nullptr;
    // The DPI the layout uses, 0 until WM_DPICHANGED. After that message
    // GetDpiForWindow reports the DPI it carried; the viewer keeps the carried
    // value so the layout follows the message itself, also where the system's
    // answer lags behind.
    int dpi = 0;
    std::u16string imagePath;    // the file shown
    ViewerSlot* slot = nullptr;  // the owner's slot, which holds this state
};

// The one viewer an owner window may have open: a member of the owner's
// state. Destroying the slot closes its viewer.
struct ViewerSlot {
    ViewerSlot() = default;
    ViewerSlot(const ViewerSlot&) = delete;
    ViewerSlot& operator=(const ViewerSlot&) = delete;
    ~ViewerSlot();

    std::unique_ptr<ViewerState> open;  // empty while no viewer exists
};

// Registers "TarnwickViewer"; call after registerCanvasClass. False when the
// class cannot be registered.
bool registerViewerClass(HINSTANCE instance);

// Decodes `path` at full size, then closes the slot's viewer and opens a new
// one owned by `owner`, shown when the owner is visible. A decoding failure
// raises its message before anything changes, so the old viewer stays open; a
// window that cannot be created raises "画像表示ウィンドウを作成できません。".
// Needs COM on the calling thread (the decoder uses WIC).
void openViewer(ViewerSlot& slot, HWND owner, const std::u16string& path);

// Shows another image in the slot's open viewer, fitted, under the title
// "name — W × H" with the size given (the stored size while a preview stands
// in for the full picture); without an image the canvas is empty and the
// title is the file name. Nothing happens without an open viewer.
void showInViewer(ViewerSlot& slot, const std::u16string& path, const std::shared_ptr<WebpImage>& image,
                  std::uint32_t width, std::uint32_t height);

// Sends WM_CLOSE to the slot's viewer, if any; it is gone when this returns.
void closeViewer(ViewerSlot& slot);

// The slot's viewer window, or null.
HWND viewerWindow(const ViewerSlot& slot);

// "name — W × H": the file-name part of the path and the decoded size.
std::u16string viewerTitle(const std::u16string& path, std::uint32_t width, std::uint32_t height);

}  // namespace viewer
