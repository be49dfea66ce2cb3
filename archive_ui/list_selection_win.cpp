#include "archive_ui/list_selection_win.h"

#include <commctrl.h>

namespace viewer {
namespace {

// Beyond this many selected items, item -1 (every item once) costs less
// than one call per selected item, each with its own notification.
constexpr UINT kClearedOneByOne = 256;

}  // namespace

void clearSelection(HWND list) {
    const UINT selected = ListView_GetSelectedCount(list);
    if (selected > kClearedOneByOne) {
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        return;
    }
    // Wine finds the selected items from its ranges and the focused one
    // directly, without asking each item.
    UINT cleared = 0;
    for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0 && cleared < selected;
         i = ListView_GetNextItem(list, i, LVNI_SELECTED), ++cleared) {
        ListView_SetItemState(list, i, 0, LVIS_SELECTED);
    }
    const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
    if (focused >= 0) ListView_SetItemState(list, focused, 0, LVIS_FOCUSED);
}

}  // namespace viewer
