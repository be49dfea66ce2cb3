// Placing the main window's children in DIP at the window's DPI, and applying
// a page's computed geometry to them.
#pragma once

#include <windows.h>

#include "app/main_state.h"
#include "core/page_placement.h"

namespace viewer {

inline constexpr int kCardHeaderHeight = 35;

void placeControl(const MainWindowState& state, int id, int x, int y, int width, int height);
void showControl(const MainWindowState& state, int id, bool shown);

// Every control and card of the geometry, and the widths of the list view
// `listId`. Cards record their header bands for painting.
void applyGeometry(MainWindowState& state, const PageGeometry& geometry, int listId);

}  // namespace viewer
