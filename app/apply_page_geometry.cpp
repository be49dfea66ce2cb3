#include "app/apply_page_geometry.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "app/held_redraw.h"
#include "app/main_children.h"
#include "app/main_paint.h"
#include "core/dpi.h"

namespace viewer {
namespace {

COLORREF accentColor(int kind) {
    if (kind < 0 || kind >= static_cast<int>(std::size(kSourceAccentColors))) return kNoSourceAccentColor;
    return kSourceAccentColors[kind];
}

// A card: title static, copy button and text box below a coloured header
// band, which is recorded for painting.
void placeCard(MainWindowState& state, const CardPlacement& card) {
    const int x = card.x;
    const int y = card.y;
    const int width = card.width;
    placeControl(state, card.titleId, x + 10, y + 6, std::max(width - 158, 20), 23);
    placeControl(state, card.buttonId, x + width - 142, y + 3, 136, 28);
    placeControl(state, card.textId, x, y + kCardHeaderHeight, width, std::max(card.height - kCardHeaderHeight, 1));
    for (int id : {card.titleId, card.buttonId, card.textId}) showControl(state, id, true);
    const int dpi = state.windowDpi;
    TextCard band;
    band.rect = {scaled(x, dpi), scaled(y, dpi), scaled(x + width, dpi), scaled(y + kCardHeaderHeight, dpi)};
    band.accent = accentColor(card.accentKind);
    band.buttonId = card.buttonId;
    state.textCards.push_back(band);
}

}  // namespace

void placeControl(const MainWindowState& state, int id, int x, int y, int width, int height) {
    HWND target = control(state, id);
    if (!target) return;
    const int dpi = state.windowDpi;
    const RECT want{scaled(x, dpi), scaled(y, dpi), scaled(x, dpi) + scaled(width, dpi),
                    scaled(y, dpi) + scaled(height, dpi)};
    // A move that changes nothing still sends its messages and, under Wine,
    // talks to the server and the X display: most controls keep their place
    // from one image to the next.
    RECT have{};
    GetWindowRect(target, &have);
    MapWindowPoints(nullptr, state.window, reinterpret_cast<POINT*>(&have), 2);
    if (EqualRect(&have, &want)) return;
    noteWholeWindow(state);
    SetWindowPos(target, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void showControl(MainWindowState& state, int id, bool shown) {
    if (state.pendingVisibility) {
        (*state.pendingVisibility)[id] = shown;
        return;
    }
    HWND target = control(state, id);
    if (!target) return;
    // The control's own flag, not IsWindowVisible: the parent may be hidden or holding its drawing.
    const bool visible = (GetWindowLongW(target, GWL_STYLE) & WS_VISIBLE) != 0;
    if (visible == shown) return;
    noteWholeWindow(state);
    ShowWindow(target, shown ? SW_SHOW : SW_HIDE);
}

VisibilityPass::VisibilityPass(MainWindowState& state) : state_(state) {
    state_.pendingVisibility = &pending_;
}

VisibilityPass::~VisibilityPass() {
    state_.pendingVisibility = nullptr;
    for (const auto& [id, shown] : pending_) showControl(state_, id, shown);
}

void applyGeometry(MainWindowState& state, const PageGeometry& geometry, int listId) {
    for (const Placement& p : geometry.controls) {
        placeControl(state, p.id, p.x, p.y, p.width, p.height);
        showControl(state, p.id, p.shown);
    }
    for (const CardPlacement& card : geometry.cards) {
        if (card.shown) {
            placeCard(state, card);
        } else {
            for (int id : {card.titleId, card.buttonId, card.textId}) showControl(state, id, false);
        }
    }
    HWND list = control(state, listId);
    if (!list) return;
    for (std::size_t i = 0; i < geometry.columnWidths.size(); ++i) {
        SendMessageW(list, LVM_SETCOLUMNWIDTH, i, scaled(geometry.columnWidths[i], state.windowDpi));
    }
}

}  // namespace viewer
