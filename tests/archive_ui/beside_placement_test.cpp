// Where the archive window goes beside the main window, on one monitor or several.
#include <gtest/gtest.h>

#include <vector>

#include "archive_ui/beside_placement.h"

namespace viewer {
namespace {

// Rectangles for the owner window go through placeBeside together with a list of work areas, and
// the table test compares each returned rectangle with the one worked out by hand. The result is
// then measured with overlapArea against the owner and the work areas, so the second test pins
// overlapArea down with small sums. The stream operator lets a failed comparison print its edges.
std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
    return out << '{' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '}';
}

// Room beside the owner narrower than kMin is not used: 800 free pixels narrow the window to 800,
// while 400 send it to the other side.
constexpr int kWidth = 1100, kHeight = 640, kMin = 640;
constexpr ScreenRect kScreen{0, 0, 1600, 1200};
constexpr ScreenRect kRightScreen{1600, 0, 3520, 1080};
constexpr ScreenRect kLeftScreen{-1920, 0, 0, 1080};

TEST(BesidePlacement, BesideWhereThereIsRoomElseWhereItHidesLeast) {
    struct Case {
        const char* name;
        ScreenRect owner;
        std::vector<ScreenRect> areas;
        ScreenRect want;
        bool overlapsOwner;
    };
    // Tops follow the owner's top until the window would pass the bottom: an owner at 900 would
    // end it at 900 + 640 = 1540, so it is lifted to 1200 - 640 = 560.
    const Case cases[] = {
        {"room right", {0, 0, 500, 800}, {kScreen}, {500, 0, 1600, 640}, false},
        {"right, narrowed to the room", {0, 0, 800, 800}, {kScreen}, {800, 0, 1600, 640}, false},
        {"right is tried before left", {700, 0, 900, 800}, {kScreen}, {900, 0, 1600, 640}, false},
        {"right too narrow: left", {1100, 0, 1200, 800}, {kScreen}, {0, 0, 1100, 640}, false},
        {"room left only, narrowed", {900, 100, 1600, 900}, {kScreen}, {0, 100, 900, 740}, false},
        {"too little room on either side: against the wider side, its size kept", {400, 0, 1500, 1000}, {kScreen},
         {0, 0, 1100, 640}, true},
        {"a tie goes right", {200, 0, 1400, 1000}, {kScreen}, {500, 0, 1600, 640}, true},
        {"maximized: at the right edge", {0, 0, 1600, 1200}, {kScreen}, {500, 0, 1600, 640}, true},
        {"wider than the work area: shrunk to it", {0, 0, 1000, 700}, {{0, 0, 900, 1200}}, {0, 0, 900, 640}, true},
        {"low owner: lifted into the work area", {0, 900, 500, 1200}, {kScreen}, {500, 560, 1600, 1200}, false},
        {"taller than the work area above a task bar", {0, 0, 500, 800}, {{0, 0, 1600, 560}}, {500, 0, 1600, 560}, false},
        {"full first monitor: the monitor to its right", {0, 0, 1600, 1200}, {kScreen, kRightScreen}, {1600, 0, 2700, 640}, false},
        {"full first monitor: the monitor to its left", {0, 0, 1600, 1200}, {kScreen, kLeftScreen}, {-1100, 0, 0, 640}, false},
        // Listed second, the owner's own monitor still comes first.
        {"owner on the second monitor", {1700, 100, 2300, 900}, {kScreen, kRightScreen}, {2300, 100, 3400, 740}, false},
        {"a monitor that does not reach the owner's height is no room", {0, 0, 1600, 1200}, {kScreen, {1600, 1300, 3200, 2200}},
         {500, 0, 1600, 640}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect placed = placeBeside(c.owner, kWidth, kHeight, kMin, c.areas);
        EXPECT_EQ(placed, c.want);
        EXPECT_EQ(overlapArea(placed, c.owner) > 0, c.overlapsOwner);
        bool within = false;
        // The shared area equals the window's whole area only if one work area holds all of it, so
        // a window straddling two monitors fails.
        for (const ScreenRect& area : c.areas) within = within || overlapArea(placed, area) == 1LL * placed.width() * placed.height();
        EXPECT_TRUE(within) << "wholly on one work area";
    }
}

TEST(BesidePlacement, NoWorkAreaKeepsTheOwnersRectAndOverlapIsAnArea) {
    EXPECT_EQ(placeBeside({10, 20, 30, 40}, kWidth, kHeight, kMin, {}), (ScreenRect{10, 20, 30, 40}));
    // The shared square runs from 5 to 10 both ways, 5 * 5 = 25.
    EXPECT_EQ(overlapArea({0, 0, 10, 10}, {5, 5, 20, 20}), 25);
    EXPECT_EQ(overlapArea({0, 0, 10, 10}, {10, 0, 20, 10}), 0) << "edges that touch share nothing";
    // Apart on both axes, the spans are 10 - 20 = -10 each; multiplied unclamped they would give
    // 100.
    EXPECT_EQ(overlapArea({0, 0, 10, 10}, {20, 20, 30, 30}), 0);
}

}  // namespace
}  // namespace viewer
