// The arithmetic of remembering and restoring the main window's place, as
// pure functions over monitor data. GetWindowPlacement and SetWindowPlacement
// speak workspace coordinates: screen coordinates moved by the monitor's
// work-area offset (a taskbar on the left or top shifts them).
#pragma once

#include <windows.h>

#include <functional>

namespace viewer {

// A window larger than this on either side is not a remembered one.
inline constexpr int kMaxSavedExtent = 32768;
inline constexpr int kMaxSavedCoordinate = 1'000'000;
inline constexpr int kMaxWorkOffset = 32768;

struct SavedPlacement {
    bool enabled = false;
    int x = 0;
    int y = 0;
    int width = 0;   // as read; clamped only where the rectangle is formed
    int height = 0;
    int showCmd = 1;
    int workOffsetX = 0;
    int workOffsetY = 0;
};

// The saved workspace rectangle turned back into screen coordinates.
RECT savedScreenRect(const SavedPlacement& saved);
bool isSavedPlacementCandidate(const SavedPlacement& saved, const RECT& screen, const RECT& work);

struct MonitorArea {
    RECT monitor{};
    RECT work{};
};

// work.left - monitor.left, work.top - monitor.top.
POINT workOffsetOf(const MonitorArea& area);
RECT screenToWorkspace(const RECT& screen, const MonitorArea& area);
RECT workspaceToScreen(const RECT& workspace, POINT workOffset);

// What saveUiSettings writes from the window's normal (workspace) rectangle
// and its monitor.
SavedPlacement placementToSave(const RECT& normalWorkspace, bool maximized, const MonitorArea& area);

// The decision of placeMainWindow's first steps: the monitor to use and,
// for a saved placement that fits its work area, the workspace rectangle
// SetWindowPlacement gets.
struct PlacementChoice {
    MonitorArea monitor;
    bool candidate = false;   // the saved rectangle fits the nearest monitor's work area
    RECT screen{};            // the saved rectangle in screen coordinates
    RECT normalWorkspace{};   // screen converted for the chosen monitor
};
// The system's answers: the monitor nearest to a rectangle
// (MonitorFromRect, MONITOR_DEFAULTTONEAREST) and the primary monitor.
struct MonitorLookup {
    std::function<MonitorArea(const RECT& rect)> nearest;
    std::function<MonitorArea()> primary;
};
PlacementChoice choosePlacement(const SavedPlacement& saved, const MonitorLookup& monitors);

}  // namespace viewer
