// The preview canvas window class "TarnwickCanvas" and the private messages
// it takes. Values are fixed: the main window, the viewer and tests send them.
#pragma once

#include <windows.h>

namespace viewer {

inline constexpr wchar_t kCanvasClass[] = L"TarnwickCanvas";

// To a canvas. wParam 0; lParam points to a std::shared_ptr<WebpImage> (may be
// empty) that stays owned by the sender: the canvas copies the pointer to keep
// its own reference, so the sender may release its copy right after the call.
inline constexpr UINT WMU_CANVAS_SET_IMAGE = WM_APP + 1;
// To a canvas. wParam 0, lParam 0: scale the image to fit, pan reset.
inline constexpr UINT WMU_CANVAS_FIT = WM_APP + 2;
// To a canvas. wParam 0, lParam 0: one image pixel per screen pixel, pan reset.
inline constexpr UINT WMU_CANVAS_ACTUAL_SIZE = WM_APP + 3;
// To a canvas. wParam non-zero zooms in by 1.25, 0 zooms out by 0.8; lParam 0.
inline constexpr UINT WMU_CANVAS_ZOOM_STEP = WM_APP + 4;

void registerCanvasClass(HINSTANCE instance);

}  // namespace viewer
