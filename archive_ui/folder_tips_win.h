// The folder list's tooltip: a row cut in its middle to the list's width
// shows its whole path under the mouse. Windows only; private to archive_ui.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace viewer {

struct FolderTips {
    HWND list = nullptr;
    HWND tooltip = nullptr;  // owned by the list, destroyed with it
    std::function<std::u16string(int row)> pathOf;  // "" past the rows
    int hotRow = -1;         // under the mouse
    std::u16string text;     // handed to the tooltip last
};

// Gives `list` (a list box) its tooltip. `tips` must outlive the list's
// window; without a tooltip (one that cannot be made) the list works as before.
void addFolderTips(FolderTips& tips, HWND list, int dpi, std::function<std::u16string(int row)> pathOf);
void setFolderTipsDpi(FolderTips& tips, int dpi);

}  // namespace viewer
