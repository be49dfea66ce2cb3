/*
 * Converts rectangles between workspace and screen coordinates and decides whether a saved one may
 * be used. Saving stores the monitor's work offset beside the rectangle, so restoring can rebuild
 * the old screen position even if the taskbar has moved since, and then convert it with the chosen
 * monitor's present offset.
 */
#include "app/window_placement_math.h"

#include <algorithm>

namespace viewer {
namespace {

RECT moved(RECT rect, int dx, int dy) {
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
    return rect;
}

}  // namespace

// With x 100 and an offset of 60 the left edge is 160 on screen. The clamp only bounds the sums;
// isSavedPlacementCandidate tests the size as read, so a width of 40,000 is still refused although
// the rectangle here is 32,768 wide.
RECT savedScreenRect(const SavedPlacement& saved) {
    RECT rect{saved.x, saved.y, saved.x + std::clamp(saved.width, 0, kMaxSavedExtent),
              saved.y + std::clamp(saved.height, 0, kMaxSavedExtent)};
    OffsetRect(&rect, saved.workOffsetX, saved.workOffsetY);
    return rect;
}

bool isSavedPlacementCandidate(const SavedPlacement& saved, const RECT& screen, const RECT& work) {
    return saved.enabled && saved.width >= 1 && saved.width <= kMaxSavedExtent && saved.height >= 1 &&
           saved.height <= kMaxSavedExtent && screen.left >= work.left && screen.top >= work.top &&
           screen.right <= work.right && screen.bottom <= work.bottom;
}

POINT workOffsetOf(const MonitorArea& area) {
    return {area.work.left - area.monitor.left, area.work.top - area.monitor.top};
}

RECT screenToWorkspace(const RECT& screen, const MonitorArea& area) {
    const POINT offset = workOffsetOf(area);
    return moved(screen, -offset.x, -offset.y);
}

RECT workspaceToScreen(const RECT& workspace, POINT workOffset) {
    return moved(workspace, workOffset.x, workOffset.y);
}

SavedPlacement placementToSave(const RECT& normalWorkspace, bool maximized, const MonitorArea& area) {
    SavedPlacement saved;
    saved.enabled = true;
    saved.x = normalWorkspace.left;
    saved.y = normalWorkspace.top;
    saved.width = normalWorkspace.right - normalWorkspace.left;
    saved.height = normalWorkspace.bottom - normalWorkspace.top;
    saved.showCmd = maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    const POINT offset = workOffsetOf(area);
    saved.workOffsetX = offset.x;
    saved.workOffsetY = offset.y;
    return saved;
}

PlacementChoice choosePlacement(const SavedPlacement& saved, const MonitorLookup& monitors) {
    PlacementChoice choice;
    choice.screen = savedScreenRect(saved);
    choice.monitor = monitors.nearest(choice.screen);
    choice.candidate = isSavedPlacementCandidate(saved, choice.screen, choice.monitor.work);
    // Without a candidate placeMainWindow uses only the monitor from this result, for the
    // first-run size; the rectangles are then left unread.
    if (!choice.candidate) choice.monitor = monitors.primary();
    choice.normalWorkspace = screenToWorkspace(choice.screen, choice.monitor);
    return choice;
}

}  // namespace viewer
