// The folder list's tooltip: a row cut in its middle to the list's width
// shows its whole path under the mouse. Windows only; private to archive_ui.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "archive_ui/item_tips_win.h"

namespace viewer {

// Gives `list` (a list box) its tooltip. `tips` must outlive the list's
// window; without a tooltip (one that cannot be made) the list works as before.
void addFolderTips(ItemTips& tips, HWND list, int dpi, std::function<std::u16string(int row)> pathOf);
void setFolderTipsDpi(ItemTips& tips, int dpi);

}  // namespace viewer
