// Saving and restoring the main window's place on monitor layouts Wine never
// shows: taskbars that shift the work area, a monitor left of and above the
// primary. Under Wine the work area is the whole screen, so only these
// made-up monitors reach the workspace conversions.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "app/window_placement_math.h"

namespace viewer {
namespace {

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// RECT has no printed form in a failed check, so the comparisons below add this text to show which
// edge is off.
std::string describe(const RECT& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "}";
}

// MonitorFromRect's rule over made-up monitors: most overlap, else the
// closest; the primary holds (0, 0).
MonitorLookup lookupOver(std::vector<MonitorArea> monitors) {
    // Computed in 64 bits so the area of large rectangles cannot overflow. Rectangles that merely
    // touch at an edge have a width or height of 0 and do not overlap.
    auto overlap = [](const RECT& a, const RECT& b) {
        const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
        const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        return w > 0 && h > 0 ? w * h : 0LL;
    };
    // The squared distance is enough for comparing and needs no root. An axis on which the
    // rectangles overlap adds 0.
    auto gap = [](const RECT& a, const RECT& b) {
        const long long dx = std::max({0L, b.left - a.right, a.left - b.right});
        const long long dy = std::max({0L, b.top - a.bottom, a.top - b.bottom});
        return dx * dx + dy * dy;
    };
    MonitorLookup lookup;
    // The monitors are captured by value, so the lookup stays usable after this function returns.
    // Both passes compare strictly, which keeps the earlier monitor on a tie.
    lookup.nearest = [=](const RECT& rect) {
        const MonitorArea* best = &monitors.front();
        for (const MonitorArea& m : monitors) {
            if (overlap(rect, m.monitor) > overlap(rect, best->monitor)) best = &m;
        }
        // Distance decides only when nothing overlaps. A window at x=5000 lies 3080 pixels from a
        // primary that ends at 1920 and 5000 from a monitor that ends at 0, so the primary is
        // nearest.
        if (overlap(rect, best->monitor) > 0) return *best;
        for (const MonitorArea& m : monitors) {
            if (gap(rect, m.monitor) < gap(rect, best->monitor)) best = &m;
        }
        return *best;
    };
    lookup.primary = [=] {
        for (const MonitorArea& m : monitors) {
            // The right and bottom edges lie outside a monitor, so two monitors that meet at 0
            // cannot both claim the point.
            if (m.monitor.left <= 0 && 0 < m.monitor.right && m.monitor.top <= 0 && 0 < m.monitor.bottom) return m;
        }
        return monitors.front();
    };
    return lookup;
}

// The first rectangle is the whole monitor, the second its work area. The distance between their
// top left corners is the offset of the workspace coordinates: (48, 0) here, (0, 40) for a taskbar
// on top and (0, 0) for one at the bottom.
const MonitorArea kLeftTaskbar{{0, 0, 1920, 1080}, {48, 0, 1920, 1080}};
const MonitorArea kTopTaskbar{{0, 0, 2560, 1440}, {0, 40, 2560, 1440}};
const MonitorArea kPrimaryBottomTaskbar{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
// Left of and above the primary, its own taskbar on the left.
const MonitorArea kSecondLeftAbove{{-1920, -200, 0, 880}, {-1872, -200, 0, 880}};

TEST(PlacementMathTest, SavingThenRestoringGivesBackTheSameWindowRectangle) {
    struct Case {
        const char* name;
        std::vector<MonitorArea> monitors;
        MonitorArea on;
        RECT screen;                // where the window is
        RECT workspace;             // what GetWindowPlacement reports for it
        int workOffsetX, workOffsetY;
        bool maximized;
    };
    // Workspace is screen minus offset. On the second monitor the offset is -1872 - (-1920) = 48,
    // so the left edge -1700 becomes -1748 and the right edge -600 becomes -648. The last row
    // lists the second monitor first, so a lookup that simply took the first entry would fail.
    const Case cases[] = {
        {"taskbar on the left", {kLeftTaskbar}, kLeftTaskbar, {300, 200, 1400, 1040}, {252, 200, 1352, 1040}, 48, 0, false},
        {"taskbar on top", {kTopTaskbar}, kTopTaskbar, {100, 60, 1200, 900}, {100, 20, 1200, 860}, 0, 40, true},
        {"second monitor at negative coordinates", {kPrimaryBottomTaskbar, kSecondLeftAbove}, kSecondLeftAbove,
         {-1700, -100, -600, 700}, {-1748, -100, -648, 700}, 48, 0, false},
        {"primary beside a second monitor", {kSecondLeftAbove, kPrimaryBottomTaskbar}, kPrimaryBottomTaskbar,
         {40, 30, 1000, 900}, {40, 30, 1000, 900}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT workspace = screenToWorkspace(c.screen, c.on);
        EXPECT_TRUE(sameRect(workspace, c.workspace)) << describe(workspace);

        // The maximized state goes only into showCmd; the rectangle saved is still the normal one.
        const SavedPlacement saved = placementToSave(workspace, c.maximized, c.on);
        EXPECT_TRUE(saved.enabled);
        EXPECT_EQ(saved.x, c.workspace.left);
        EXPECT_EQ(saved.y, c.workspace.top);
        EXPECT_EQ(saved.width, c.screen.right - c.screen.left);
        EXPECT_EQ(saved.height, c.screen.bottom - c.screen.top);
        EXPECT_EQ(saved.workOffsetX, c.workOffsetX);
        EXPECT_EQ(saved.workOffsetY, c.workOffsetY);
        EXPECT_EQ(saved.showCmd, c.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);

        // Restoring gets the saved numbers and the list of monitors, but not the monitor the
        // window was on. It has to find that one again from the rebuilt screen rectangle.
        const PlacementChoice choice = choosePlacement(saved, lookupOver(c.monitors));
        EXPECT_TRUE(choice.candidate);
        EXPECT_TRUE(sameRect(choice.monitor.monitor, c.on.monitor)) << describe(choice.monitor.monitor);
        EXPECT_TRUE(sameRect(choice.screen, c.screen)) << describe(choice.screen);
        EXPECT_TRUE(sameRect(choice.normalWorkspace, c.workspace)) << describe(choice.normalWorkspace);
        const RECT back = workspaceToScreen(choice.normalWorkspace, workOffsetOf(choice.monitor));
        EXPECT_TRUE(sameRect(back, c.screen)) << describe(back);
    }
}

TEST(PlacementMathTest, RectangleOutsideTheWorkAreaFallsBackToThePrimary) {
    const std::vector<MonitorArea> monitors = {kPrimaryBottomTaskbar, kSecondLeftAbove};
    struct Case {
        const char* name;
        RECT screen;
    };
    // The first two lie fully on a monitor but cross into its taskbar: -1900 is left of -1872, and
    // 1060 is below 1040. The third overlaps the primary most, yet begins at -400, outside its
    // work area.
    const Case cases[] = {
        {"over the second monitor's taskbar", {-1900, 0, -900, 600}},
        {"over the primary's taskbar", {100, 500, 1000, 1060}},
        {"across both monitors", {-400, 100, 600, 700}},
        {"where no monitor is any more", {5000, 100, 6000, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved relative to the nearest monitor, so the stored offset is a real one and the
        // refusal comes from the position alone.
        const MonitorArea& nearest = lookupOver(monitors).nearest(c.screen);
        const SavedPlacement saved = placementToSave(screenToWorkspace(c.screen, nearest), false, nearest);
        const PlacementChoice choice = choosePlacement(saved, lookupOver(monitors));
        EXPECT_FALSE(choice.candidate);
        // Even the window saved on the second monitor goes to the primary, not back to the monitor
        // it was nearest to.
        EXPECT_TRUE(sameRect(choice.monitor.work, kPrimaryBottomTaskbar.work)) << describe(choice.monitor.work);
    }
}

}  // namespace
}  // namespace viewer
