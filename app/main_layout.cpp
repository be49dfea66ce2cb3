#include "app/main_layout.h"

#include <algorithm>

#include "app/collaborators.h"
#include "app/control_ids.h"
#include "core/dpi.h"
#include "app/main_window.h"

namespace viewer {

void placeControl(int id, int x, int y, int width, int height) {
    const MainWindowState* state = mainWindowState();
    HWND target = control(id);
    if (!state || !target) return;
    const int dpi = state->windowDpi;
    SetWindowPos(target, nullptr, scaled(x, dpi), scaled(y, dpi), scaled(width, dpi), scaled(height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void showControl(int id, bool shown) {
    if (HWND target = control(id)) ShowWindow(target, shown ? SW_SHOW : SW_HIDE);
}

void placeCard(int titleId, int buttonId, int textId, int x, int y, int width, int height, COLORREF accent) {
    MainWindowState* state = mainWindowState();
    if (!state) return;
    placeControl(titleId, x + 10, y + 6, std::max(width - 158, 20), 23);
    placeControl(buttonId, x + width - 142, y + 3, 136, 28);
    placeControl(textId, x, y + kCardHeaderHeight, width, std::max(height - kCardHeaderHeight, 1));
    for (int id : {titleId, buttonId, textId}) showControl(id, true);
    const int dpi = state->windowDpi;
    TextCard card;
    card.rect = {scaled(x, dpi), scaled(y, dpi), scaled(x + width, dpi), scaled(y + kCardHeaderHeight, dpi)};
    card.accent = accent;
    card.buttonId = buttonId;
    state->textCards.push_back(card);
}

void hideCard(int titleId, int buttonId, int textId) {
    for (int id : {titleId, buttonId, textId}) showControl(id, false);
}

void layoutMainWindow() {
    MainWindowState* state = mainWindowState();
    if (!state) return;
    RECT client;
    GetClientRect(state->window, &client);
    const int w = unscaled(client.right - client.left, state->windowDpi);
    const int h = unscaled(client.bottom - client.top, state->windowDpi);

    state->textCards.clear();
    for (int id : state->infoPageControls) showControl(id, state->currentTab == 0);
    for (int id : state->favoritesPageControls) showControl(id, state->currentTab == 1);
    placeControl(kIdTabs, 10, 8, std::max(w - 20, 1), 30);
    placeControl(kIdStatus, 10, h - 27, std::max(w - 20, 1), 22);
    if (state->currentTab == 0) {
        layoutImageInfoPage(w, h);
    } else {
        layoutFavoritesPage(w, h);
    }
    InvalidateRect(state->window, nullptr, TRUE);
}

}  // namespace viewer
