// Clearing a list view's selection without visiting every item: Wine
// applies a state given for item -1 to each item one by one, tens of
// milliseconds at 100,000 owner-data items, on the window's thread.
#pragma once

#include <windows.h>

namespace viewer {

// No item selected or focused any more.
void clearSelection(HWND list);

}  // namespace viewer
