// Where the archive window goes beside the main window it is owned by: an
// owned window stays above its owner, so wherever it overlaps the owner it
// hides the preview and prompts of the image it just opened. Portable
// arithmetic on screen rectangles (the monitors' work areas), tested natively.
#pragma once

#include <span>

namespace viewer {

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The area two rectangles share (zero when they do not meet).
long long overlapArea(const ScreenRect& a, const ScreenRect& b);

// A window `width` × `height` beside `owner`: to its right, else to its
// left, on a work area that has the room, the owner's own first; narrowed to
// the room there, but never below `minWidth`. With no
// room beside on any of them it stays on the owner's work area against the
// side with the most room, covering as little of the owner as it can.
// Always within one work area (shrunk to it when larger); `owner` itself
// when no work area is given.
ScreenRect placeBeside(const ScreenRect& owner, int width, int height, int minWidth, std::span<const ScreenRect> workAreas);

}  // namespace viewer
