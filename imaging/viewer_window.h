// The viewer: a top-level window owned by the main window that shows one image
// at full size in an interactive canvas, with zoom buttons and a help line. At
// most one exists; opening another replaces it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace viewer {

inline constexpr wchar_t kViewerClass[] = L"TarnwickViewer";

// Child control ids of the viewer.
inline constexpr int kIdViewerFit = 1;
inline constexpr int kIdViewerActualSize = 2;
inline constexpr int kIdViewerZoomIn = 3;
inline constexpr int kIdViewerZoomOut = 4;
inline constexpr int kIdViewerCanvas = 10;
inline constexpr int kIdViewerHelp = 11;

// Registers "TarnwickViewer"; call after registerCanvasClass.
void registerViewerClass(HINSTANCE instance);

// Decodes `path` at full size, then closes any open viewer and opens a new one
// owned by `owner`, shown when the owner is visible. A decoding failure raises
// its message before anything changes, so the old viewer stays open; a window
// that cannot be created raises "画像表示ウィンドウを作成できません。".
// Needs COM on the calling thread (the decoder uses WIC).
void openViewer(HWND owner, const std::u16string& path);

// Sends WM_CLOSE to the open viewer, if any.
void closeViewer();

// The open viewer window, or null.
HWND currentViewer();

// "name — W × H": the file-name part of the path and the decoded size.
std::u16string viewerTitle(const std::u16string& path, std::uint32_t width, std::uint32_t height);

}  // namespace viewer
