#include "imaging/viewer_window.h"

namespace viewer {

void registerViewerClass(HINSTANCE) {}
void openViewer(HWND, const std::u16string&) {}
void closeViewer() {}

}  // namespace viewer
