// The viewer window "TarnwickViewer": one image at full size in a zoomable
// canvas. At most one is open.
#pragma once

#include <windows.h>

#include <string>

namespace viewer {

inline constexpr wchar_t kViewerClass[] = L"TarnwickViewer";

void registerViewerClass(HINSTANCE instance);
// Decodes the file at full size and shows it; raises the decoder's message
// and leaves an open viewer as it is when decoding fails.
void openViewer(HWND owner, const std::u16string& path);
void closeViewer();

}  // namespace viewer
