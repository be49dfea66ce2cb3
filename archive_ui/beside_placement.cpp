#include "archive_ui/beside_placement.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace viewer {

long long overlapArea(const ScreenRect& a, const ScreenRect& b) {
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

namespace {

// `height` tall, at the owner's top where the area allows it.
ScreenRect atHeightOf(const ScreenRect& owner, int left, int width, int height, const ScreenRect& area) {
    const int h = std::min(height, area.height());
    const int top = std::clamp(owner.top, area.top, area.bottom - h);
    return {left, top, left + width, top + h};
}

// Right of the owner, then left, within `area`, narrowed to the room; nothing
// when neither side has minWidth.
std::optional<ScreenRect> besideIn(const ScreenRect& owner, int width, int height, int minWidth, const ScreenRect& area) {
    // The owner's edge may lie outside this area (another monitor): the room
    // starts where the area does.
    const int rightFrom = std::max(owner.right, area.left);
    const int rightRoom = area.right - rightFrom;
    const bool rightSees = owner.right <= area.right;  // the area lies at or beyond the owner's right edge
    if (rightSees && rightRoom >= minWidth && owner.top < area.bottom && owner.bottom > area.top) {
        return atHeightOf(owner, rightFrom, std::min(width, rightRoom), height, area);
    }
    const int leftTo = std::min(owner.left, area.right);
    const int leftRoom = leftTo - area.left;
    const bool leftSees = owner.left >= area.left;
    if (leftSees && leftRoom >= minWidth && owner.top < area.bottom && owner.bottom > area.top) {
        const int w = std::min(width, leftRoom);
        return atHeightOf(owner, leftTo - w, w, height, area);
    }
    return std::nullopt;
}

}  // namespace

ScreenRect placeBeside(const ScreenRect& owner, int width, int height, int minWidth, std::span<const ScreenRect> workAreas) {
    if (workAreas.empty()) return owner;
    minWidth = std::min(minWidth, width);
    // The owner's own area (the one holding most of it) is tried first, then
    // the others, so a second monitor beside the first is used only when the
    // first has no room.
    std::vector<ScreenRect> areas(workAreas.begin(), workAreas.end());
    std::stable_sort(areas.begin(), areas.end(),
                     [&](const ScreenRect& a, const ScreenRect& b) { return overlapArea(a, owner) > overlapArea(b, owner); });
    for (const ScreenRect& area : areas) {
        if (std::optional<ScreenRect> beside = besideIn(owner, width, height, minWidth, area)) return *beside;
    }
    // No room beside: against the edge of the owner's area with the most
    // room, where it hides the least of the owner. Its size is kept (within
    // the area): narrowed to hide less, it would show too little of its own.
    const ScreenRect& area = areas.front();
    const int w = std::min(width, area.width());
    const int rightRoom = area.right - std::clamp(owner.right, area.left, area.right);
    const int leftRoom = std::clamp(owner.left, area.left, area.right) - area.left;
    const int left = rightRoom >= leftRoom ? area.right - w : area.left;
    return atHeightOf(owner, left, w, height, area);
}

}  // namespace viewer
