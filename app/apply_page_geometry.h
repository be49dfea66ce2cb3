// Placing the main window's children in DIP at the window's DPI, and applying
// a page's computed geometry to them.
#pragma once

#include <windows.h>

#include <map>

#include "app/main_state.h"
#include "core/page_geometry.h"

namespace viewer {

inline constexpr int kCardHeaderHeight = 35;

// Both leave a control alone when it already is where and as it should be.
void placeControl(const MainWindowState& state, int id, int x, int y, int width, int height);
void showControl(MainWindowState& state, int id, bool shown);

// While one exists, showControl only records the last wish for each control;
// its end applies them, so a control that a layout pass shows and hides
// again is never shown in between.
class VisibilityPass {
public:
    explicit VisibilityPass(MainWindowState& state);
    VisibilityPass(const VisibilityPass&) = delete;
    VisibilityPass& operator=(const VisibilityPass&) = delete;
    ~VisibilityPass();

private:
    MainWindowState& state_;
    std::map<int, bool> pending_;
};

// Every control and card of the geometry, and the widths of the list view
// `listId`. Cards record their header bands for painting.
void applyGeometry(MainWindowState& state, const PageGeometry& geometry, int listId);

}  // namespace viewer
