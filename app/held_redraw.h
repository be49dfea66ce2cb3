// Holding the main window's drawing while a refresh changes its controls, and
// drawing again only what the refresh changed.
#pragma once

#include <windows.h>

#include "app/main_state.h"

namespace viewer {

// While one lives, the window's WS_VISIBLE is cleared (WM_SETREDRAW), so its
// children count as hidden: a static or edit given a new text, or a moved
// control, does not paint on its own. At its end the children noted as
// changed are drawn again; a control that moved, appeared or went, or a
// change of what the window paints itself, draws the whole window again.
// An inner hold inside an outer one does nothing: the outer one draws once.
class HeldRedraw {
public:
    explicit HeldRedraw(MainWindowState& state);
    HeldRedraw(const HeldRedraw&) = delete;
    HeldRedraw& operator=(const HeldRedraw&) = delete;
    ~HeldRedraw();

private:
    MainWindowState& state_;
    bool holding_ = false;
    int exceptions_ = 0;  // in flight when the hold began
    RepaintNote note_;
};

// A child whose text, state or content changed while drawing is held; outside
// a hold the control invalidates itself as usual, so nothing is noted. `kept`
// is a child of that child whose drawing did not change (a list's header when
// only the rows did): its area is left out.
void noteChanged(const MainWindowState& state, HWND child, HWND kept = nullptr);
// The window itself paints differently (a text card's band, a flash of its
// accent): the whole window is drawn again at the hold's end.
void noteWholeWindow(const MainWindowState& state);

}  // namespace viewer
