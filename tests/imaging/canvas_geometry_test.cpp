/*
 * Checks the arithmetic that places an image in a client area, with no window involved. A
 * CanvasView holds the mode, zoom and pan; effectiveScale and destinationRect derive the drawn
 * rectangle from it, and zoomAbout changes it in place. The zoom tests map a cursor position back
 * to image pixels before and after the change and compare the two. The last test covers clipping
 * to the client area and the checkerboard cells laid over a rectangle.
 */
#include "imaging/canvas_geometry.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace viewer {
namespace {

// A default CanvasView is in fit mode, so its scale follows from the image and client sizes.
CanvasView fitted() {
    return {};
}

// The leading false turns fit mode off, which makes the given zoom count.
CanvasView zoomed(double zoom, double panX = 0, double panY = 0) {
    return {false, zoom, panX, panY};
}

TEST(CanvasGeometry, DestinationForFitZoomAndPan) {
    struct Case {
        const char* what;
        CanvasView view;
        std::uint32_t w, h;
        int clientW, clientH;
        double scale;
        PixelRect want;
    };
    const Case cases[] = {
        // Fit enlarges a small image and centres it on the short side.
        {"fit enlarges", fitted(), 320, 160, 640, 640, 2.0, {0, 160, 640, 480}},
        {"fit shrinks", fitted(), 320, 160, 100, 100, 0.3125, {0, 25, 100, 75}},
        // Fit ignores the stored zoom.
        {"fit ignores zoom", CanvasView{true, 7.0, 0, 0}, 10, 10, 50, 30, 3.0, {10, 0, 40, 30}},
        {"100 %", zoomed(1.0), 200, 100, 100, 100, 1.0, {-50, 0, 150, 100}},
        // A tiny scale still draws one pixel.
        {"at least 1 x 1", zoomed(0.01), 20, 30, 100, 100, 0.01, {50, 50, 51, 51}},
        // (11 - 10) / 2 = 0.5 rounds away from zero to 1; with pan -1 it is -0.5 -> -1.
        {"half rounds up", zoomed(1.0), 10, 10, 11, 11, 1.0, {1, 1, 11, 11}},
        {"negative half rounds down", zoomed(1.0, -1, -1), 10, 10, 11, 11, 1.0, {-1, -1, 9, 9}},
        {"pan moves the image", zoomed(2.0, 15.4, -20.6), 10, 10, 100, 100, 2.0, {55, 19, 75, 39}},
    };
    for (const Case& c : cases) {
        // Fit takes the smaller of the two ratios: 320 x 160 in 100 x 100 gives min(0.3125, 0.625)
        // = 0.3125, so the image is 100 x 50 and its top is (100 - 50) / 2 = 25.
        EXPECT_DOUBLE_EQ(effectiveScale(c.view, c.w, c.h, c.clientW, c.clientH), c.scale) << c.what;
        // Pan is added before rounding: 10 x 10 at 2.0 is 20 wide, and (100 - 20) / 2 + 15.4 =
        // 55.4 gives left 55.
        EXPECT_EQ(destinationRect(c.view, c.w, c.h, c.clientW, c.clientH), c.want) << c.what;
    }
}

TEST(CanvasGeometry, ZoomStepsStopAtTheLimits) {
    CanvasView view = zoomed(1.0);
    for (int i = 0; i < 15; ++i) zoomAbout(view, 100, 100, 200, 200, 100, 100, kZoomInStep);
    // 1.25^15 is about 28.4 and a 16th step would give about 35.5, so that step lands on the limit
    // 32 and the next one stays there.
    EXPECT_NEAR(view.zoom, std::pow(1.25, 15), 1e-9) << "15 steps stay below 32";
    zoomAbout(view, 100, 100, 200, 200, 100, 100, kZoomInStep);
    EXPECT_DOUBLE_EQ(view.zoom, 32.0);
    zoomAbout(view, 100, 100, 200, 200, 100, 100, kZoomInStep);
    EXPECT_DOUBLE_EQ(view.zoom, 32.0);

    view = zoomed(1.0);
    for (int i = 0; i < 20; ++i) zoomAbout(view, 100, 100, 200, 200, 100, 100, kZoomOutStep);
    // 0.8^20 is about 0.0115 and one more step would give about 0.0092, which is raised to 0.01.
    EXPECT_NEAR(view.zoom, std::pow(0.8, 20), 1e-12) << "20 steps stay above 0.01";
    zoomAbout(view, 100, 100, 200, 200, 100, 100, kZoomOutStep);
    EXPECT_DOUBLE_EQ(view.zoom, 0.01);
}

// The image point under (ax, ay), in image pixels, for the unrounded geometry.
double imagePointX(const CanvasView& view, std::uint32_t w, std::uint32_t h, int clientW, int clientH, double ax) {
    // Inverts the placement: subtract the centred left edge and the pan, then divide by the scale.
    // Rounded rectangles would add up to half a pixel of error and break the 1e-9 comparison.
    const double s = effectiveScale(view, w, h, clientW, clientH);
    return (ax - ((clientW - w * s) * 0.5 + view.panX)) / s;
}

double imagePointY(const CanvasView& view, std::uint32_t w, std::uint32_t h, int clientW, int clientH, double ay) {
    const double s = effectiveScale(view, w, h, clientW, clientH);
    return (ay - ((clientH - h * s) * 0.5 + view.panY)) / s;
}

TEST(CanvasGeometry, ZoomKeepsThePointUnderTheCursor) {
    struct Case {
        const char* what;
        CanvasView view;
        // ax and ay are the cursor in client pixels. One wheel notch is 120, so wheelFactor(-240)
        // is 0.8 * 0.8 = 0.64.
        double ax, ay, factor, wantZoom;
    };
    // 400 x 200 in 300 x 300: fit scale 0.75.
    const Case cases[] = {
        {"wheel in fit mode starts from the fit scale", fitted(), 30, 250, wheelFactor(120), 0.75 * 1.25},
        {"two notches out", zoomed(2.0, 13, -7), 290, 10, wheelFactor(-240), 2.0 * 0.64},
        {"clamped zoom still keeps the point", zoomed(30.0, 5, 5), 100, 120, 1.25, 32.0},
    };
    for (const Case& c : cases) {
        CanvasView view = c.view;
        // Must be taken before zoomAbout, which overwrites the mode, zoom and pan of this copy.
        const double beforeX = imagePointX(view, 400, 200, 300, 300, c.ax);
        const double beforeY = imagePointY(view, 400, 200, 300, 300, c.ay);
        zoomAbout(view, 400, 200, 300, 300, c.ax, c.ay, c.factor);
        EXPECT_FALSE(view.fitMode) << c.what;
        EXPECT_NEAR(view.zoom, c.wantZoom, 1e-12) << c.what;
        // In the clamped case 30 * 1.25 = 37.5 becomes 32, so the pan has to follow the factor
        // really applied, 32 / 30; using 1.25 would shift the point.
        EXPECT_NEAR(imagePointX(view, 400, 200, 300, 300, c.ax), beforeX, 1e-9) << c.what;
        EXPECT_NEAR(imagePointY(view, 400, 200, 300, 300, c.ay), beforeY, 1e-9) << c.what;
    }
}

TEST(CanvasGeometry, ZoomAboutTheCentreKeepsACentredImageCentred) {
    CanvasView view = zoomed(1.0);
    zoomAbout(view, 64, 48, 200, 100, 100, 50, kZoomInStep);
    EXPECT_DOUBLE_EQ(view.panX, 0);
    EXPECT_DOUBLE_EQ(view.panY, 0);
    // At 1.25 the image is 80 x 60, which leaves (200 - 80) / 2 = 60 on the left and (100 - 60) /
    // 2 = 20 on top.
    EXPECT_EQ(destinationRect(view, 64, 48, 200, 100), (PixelRect{60, 20, 140, 80}));
}

TEST(CanvasGeometry, CheckerCellsAreAnchoredAtTheVisibleCorner) {
    // An image hanging off the left and top edges: the cells start at (0, 0)
    // of the client area, not at the image's own corner.
    const PixelRect destination{-7, -20, 19, 5};
    const PixelRect visible = visiblePart(destination, 100, 100);
    EXPECT_EQ(visible, (PixelRect{0, 0, 19, 5}));

    std::vector<std::pair<PixelRect, bool>> cells;
    // Cells are 12 pixels wide from the corner of the given rectangle and cut at its far edges, so
    // x runs 5, 17, 29, 30. A cell is dark when column + row is odd. The comparison also fixes the
    // order: row by row, left to right.
    forEachCheckerCell(PixelRect{5, 7, 30, 20}, [&](const PixelRect& r, bool dark) { cells.push_back({r, dark}); });
    const std::vector<std::pair<PixelRect, bool>> want = {
        {{5, 7, 17, 19}, false}, {{17, 7, 29, 19}, true},  {{29, 7, 30, 19}, false},
        {{5, 19, 17, 20}, true}, {{17, 19, 29, 20}, false}, {{29, 19, 30, 20}, true},
    };
    EXPECT_EQ(cells, want);

    int count = 0;
    forEachCheckerCell(visiblePart(PixelRect{120, 0, 140, 10}, 100, 100), [&](const PixelRect&, bool) { ++count; });
    EXPECT_EQ(count, 0) << "an image wholly outside the client area has no cells";
}

}  // namespace
}  // namespace viewer
