#include "app/held_redraw.h"

#include <algorithm>
#include <exception>

#include "core/gdi_handles.h"

namespace viewer {
namespace {

constexpr UINT kRedraw = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME;

// The child, and its own children but `kept`, are drawn again. Without
// WS_CLIPCHILDREN a child's paint would cover `kept`, so its area is taken out
// of what is invalidated rather than only its own invalidation left out.
void redrawChild(HWND child, HWND kept) {
    if (!kept || !(GetWindowLongW(kept, GWL_STYLE) & WS_VISIBLE)) {
        RedrawWindow(child, nullptr, nullptr, kRedraw | RDW_ALLCHILDREN);
        return;
    }
    RECT client{};
    GetClientRect(child, &client);
    RECT keptRect{};
    GetWindowRect(kept, &keptRect);
    MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&keptRect), 2);
    const UniqueRegion area(CreateRectRgnIndirect(&client));
    const UniqueRegion keptArea(CreateRectRgnIndirect(&keptRect));
    if (!area || !keptArea || CombineRgn(area.get(), area.get(), keptArea.get(), RGN_DIFF) == ERROR) {
        RedrawWindow(child, nullptr, nullptr, kRedraw | RDW_ALLCHILDREN);
        return;
    }
    RedrawWindow(child, nullptr, area.get(), kRedraw | RDW_NOCHILDREN);
}

}  // namespace

HeldRedraw::HeldRedraw(MainWindowState& state) : state_(state) {
    if (state_.pendingRepaint || !IsWindowVisible(state_.window)) return;
    // WM_SETREDRAW FALSE validates what was waiting to be drawn (Wine does so
    // explicitly), which the noted changes would not draw again: with anything
    // waiting (QS_PAINT: a window of this thread has an update region), the
    // whole window is drawn at the end, as it would have been. After a paint,
    // as when a step is taken, nothing is waiting.
    const DWORD queued = HIWORD(GetQueueStatus(QS_PAINT));
    note_.wholeWindow = (queued & QS_PAINT) != 0;
    exceptions_ = std::uncaught_exceptions();
    SendMessageW(state_.window, WM_SETREDRAW, FALSE, 0);
    state_.pendingRepaint = &note_;
    holding_ = true;
}

HeldRedraw::~HeldRedraw() {
    if (!holding_) return;
    state_.pendingRepaint = nullptr;
    SendMessageW(state_.window, WM_SETREDRAW, TRUE, 0);
    // A refresh cut short by an error may have changed more than it noted.
    if (note_.wholeWindow || std::uncaught_exceptions() > exceptions_) {
        RedrawWindow(state_.window, nullptr, nullptr, kRedraw | RDW_ALLCHILDREN);
        return;
    }
    // Each child is invalidated once; one hidden (a card of the other view)
    // has nothing to draw. The window's own paint is unchanged, so it is left out.
    std::sort(note_.children.begin(), note_.children.end(),
              [](const RepaintNote::Child& x, const RepaintNote::Child& y) { return x.window < y.window; });
    for (std::size_t i = 0; i < note_.children.size();) {
        const HWND child = note_.children[i].window;
        HWND kept = note_.children[i].kept;
        for (; i < note_.children.size() && note_.children[i].window == child; ++i) {
            if (note_.children[i].kept != kept) kept = nullptr;  // noted whole once: drawn whole
        }
        if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
        redrawChild(child, kept);
    }
}

void noteChanged(const MainWindowState& state, HWND child, HWND kept) {
    if (state.pendingRepaint && child) state.pendingRepaint->children.push_back({child, kept});
}

void noteWholeWindow(const MainWindowState& state) {
    if (state.pendingRepaint) state.pendingRepaint->wholeWindow = true;
}

}  // namespace viewer
