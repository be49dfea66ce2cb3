/*
 * Turns a view state plus image and client sizes into pixel rectangles, and rewrites that state
 * when zooming. Drawing and zooming both start from the same effective scale, so a zoom out of fit
 * mode continues from the size on screen. Nothing is kept between calls; the only thing changed is
 * the view the caller passes in.
 */
#include "imaging/canvas_geometry.h"

#include <algorithm>
#include <cmath>

namespace viewer {

double effectiveScale(const CanvasView& view, std::uint32_t imageWidth, std::uint32_t imageHeight, int clientWidth,
                      int clientHeight) {
    if (!view.fitMode) return view.zoom;
    if (imageWidth == 0 || imageHeight == 0) return 1.0;
    return std::min(static_cast<double>(clientHeight) / imageHeight, static_cast<double>(clientWidth) / imageWidth);
}

double clampZoom(double zoom) {
    return std::clamp(zoom, kMinCanvasZoom, kMaxCanvasZoom);
}

PixelRect destinationRect(const CanvasView& view, std::uint32_t imageWidth, std::uint32_t imageHeight,
                          int clientWidth, int clientHeight) {
    const double s = effectiveScale(view, imageWidth, imageHeight, clientWidth, clientHeight);
    // A thin image can round to nothing: 10 pixels at zoom 0.01 give 0.1, which rounds to 0 and is
    // raised to 1.
    const int dw = std::max(1, static_cast<int>(std::lround(imageWidth * s)));
    const int dh = std::max(1, static_cast<int>(std::lround(imageHeight * s)));
    const int dx = static_cast<int>(std::lround((clientWidth - dw) * 0.5 + view.panX));
    const int dy = static_cast<int>(std::lround((clientHeight - dh) * 0.5 + view.panY));
    // The far edges are the rounded origin plus the rounded size, so panning never changes the
    // drawn width or height.
    return {dx, dy, dx + dw, dy + dh};
}

PixelRect visiblePart(const PixelRect& destination, int clientWidth, int clientHeight) {
    // When the image is panned wholly outside the client area, the edges cross over and empty()
    // reports it.
    return {std::max(destination.left, 0), std::max(destination.top, 0), std::min(destination.right, clientWidth),
            std::min(destination.bottom, clientHeight)};
}

void zoomAbout(CanvasView& view, std::uint32_t imageWidth, std::uint32_t imageHeight, int clientWidth,
               int clientHeight, double ax, double ay, double factor) {
    const double before = effectiveScale(view, imageWidth, imageHeight, clientWidth, clientHeight);
    const double after = clampZoom(before * factor);
    view.fitMode = false;
    view.zoom = after;
    // The image point under (ax, ay), in image pixels from the image's left
    // edge, is (ax - left) / before; put it back under ax at the new scale.
    const auto keep = [&](double a, int client, std::uint32_t size, double pan) {
        const double leftBefore = (client - size * before) * 0.5 + pan;
        // With client 800, size 400, pan 0, a = 500 and the scale going from 1 to 2, the left edge
        // was 200 and the point is image pixel 300. The new pan is 500 - 0 - 600 = -100, which
        // puts pixel 300 at -100 + 600 = 500 again.
        return a - (client - size * after) * 0.5 - (a - leftBefore) / before * after;
    };
    view.panX = keep(ax, clientWidth, imageWidth, view.panX);
    view.panY = keep(ay, clientHeight, imageHeight, view.panY);
}

double wheelFactor(int wheelDelta) {
    // A delta of 240 gives 1.25 squared, 1.5625; -120 gives 0.8. Fractions of a notch scale
    // smoothly.
    return std::pow(kZoomInStep, static_cast<double>(wheelDelta) / kWheelNotch);
}

}  // namespace viewer
