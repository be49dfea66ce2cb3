// The arithmetic of the preview canvas: how large and where an image is drawn
// for a zoom state and a client size, zooming about a point, and the
// checkerboard cells behind it. Portable, so it is tested without a window.
#pragma once

#include <cstdint>

namespace viewer {

inline constexpr double kMinCanvasZoom = 0.01;
inline constexpr double kMaxCanvasZoom = 32.0;
inline constexpr double kZoomInStep = 1.25;
inline constexpr double kZoomOutStep = 0.8;
inline constexpr int kWheelNotch = 120;  // WHEEL_DELTA
inline constexpr int kCheckerCell = 12;

// The part of a canvas's state that decides what is drawn where.
struct CanvasView {
    bool fitMode = true;  // scale to the client area; zoom is ignored while set
    double zoom = 1.0;
    double panX = 0;  // offset of the image centre from the client centre, pixels
    double panY = 0;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Fit is min(H / h, W / w), so a small image is enlarged as well.
double effectiveScale(const CanvasView& view, std::uint32_t imageWidth, std::uint32_t imageHeight, int clientWidth,
                      int clientHeight);

double clampZoom(double zoom);

// Where the whole image lands: at least 1 x 1, centred and panned, rounded
// half away from zero.
PixelRect destinationRect(const CanvasView& view, std::uint32_t imageWidth, std::uint32_t imageHeight,
                          int clientWidth, int clientHeight);

// The destination clipped to the client area; the checkerboard covers this.
PixelRect visiblePart(const PixelRect& destination, int clientWidth, int clientHeight);

// Zooms by `factor` about the client point (ax, ay), leaving fit mode and
// keeping the image point under it in place.
void zoomAbout(CanvasView& view, std::uint32_t imageWidth, std::uint32_t imageHeight, int clientWidth,
               int clientHeight, double ax, double ay, double factor);

// 1.25 raised to the number of notches, signed.
double wheelFactor(int wheelDelta);

// Calls cell(rect, dark) for every checker cell of `area`, anchored at its
// top-left corner, the last row and column cut at its edges.
template <typename Cell>
void forEachCheckerCell(const PixelRect& area, Cell&& cell) {
    for (int y = area.top, row = 0; y < area.bottom; y += kCheckerCell, ++row) {
        const int bottom = y + kCheckerCell < area.bottom ? y + kCheckerCell : area.bottom;
        for (int x = area.left, column = 0; x < area.right; x += kCheckerCell, ++column) {
            const int right = x + kCheckerCell < area.right ? x + kCheckerCell : area.right;
            cell(PixelRect{x, y, right, bottom}, ((row + column) & 1) != 0);
        }
    }
}

}  // namespace viewer
