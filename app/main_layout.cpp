/*
 * Lays out the main window in DIP. layoutMainWindow converts the client size, and layoutPages
 * places the tab control and the status line and leaves the rest to the page of the current tab.
 * selectTab changes the tab and then runs the same pass. The pass takes its input from the state,
 * so settings, sources and tab must be up to date before it starts.
 */
#include "app/main_layout.h"

#include <commctrl.h>

#include <algorithm>

#include "app/control_ids.h"
#include "app/apply_page_geometry.h"
#include "app/disabled_tips.h"
#include "app/held_redraw.h"
#include "app/info_texts.h"
#include "app/main_children.h"
#include "app/info_page_geometry.h"
#include "app/settings.h"
#include "core/dpi.h"
#include "core/win_text.h"
#include "favorites_ui/favorites_page.h"
#include "metadata/prompt_sources.h"

namespace viewer {

void layoutImageInfoPage(MainWindowState& state, int w, int h) {
    const PromptSource* shown = shownSource(state.promptSources, state.selectedSource);
    InfoPageInput input;
    input.w = w;
    input.h = h;
    input.paired = state.settings.paired;
    input.details = state.settings.details;
    input.isLoading = state.isLoading;
    input.hasPreview = state.currentPreview != nullptr;
    input.hasInfo = state.currentMetadata.info.has_value();
    input.selectedSource = state.selectedSource;
    input.selectedKind = shown ? static_cast<int>(sourceKindIndex(shown->key)) : -1;
    NoticeInput notice;
    notice.metadataError = state.metadataError;
    // The order matters: infoNoInformation and infoShowsPaired read the input filled above, the
    // notice text follows from their answers, and the geometry must know whether a notice is
    // shown.
    notice.noInfo = infoNoInformation(input);
    notice.haveSources = !state.promptSources.empty();
    notice.selectedKeyIsRemembered = shown && shown->key == state.settings.source;
    notice.pairedHidden = state.settings.paired && !infoShowsPaired(input);
    const std::u16string noticeShown = noticeText(notice);
    input.noticeShown = !noticeShown.empty();
    setControlText(state, kIdNotice, noticeShown);
    applyGeometry(state, infoPageGeometry(input), kIdKeySettings);
}

namespace {

// The bands the window paints itself behind the cards.
bool sameCards(const std::vector<TextCard>& a, const std::vector<TextCard>& b) {
    // With both ends given, lists of different length compare unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TextCard& x, const TextCard& y) {
        return EqualRect(&x.rect, &y.rect) && x.accent == y.accent && x.buttonId == y.buttonId;
    });
}

void layoutPages(MainWindowState& state, int w, int h) {
    const VisibilityPass pass(state);
    // Both lists are walked on every pass, so that changing the tab also hides the page left
    // behind.
    for (int id : state.infoPageControls) showControl(state, id, state.currentTab == 0);
    for (int id : state.favoritesPageControls) showControl(state, id, state.currentTab == 1);
    // Leaves 10 DIP free on each side: a width of 720 gives 700. The floor of 1 keeps the width
    // positive in a very narrow window.
    placeControl(state, kIdTabs, 10, 8, std::max(w - 20, 1), 30);
    placeControl(state, kIdStatus, 10, h - 27, std::max(w - 20, 1), 22);
    if (state.currentTab == 0) {
        layoutImageInfoPage(state, w, h);
    } else {
        applyGeometry(state, layoutFavoritesPage(state.favorites, w, h), kIdFavoritesList);
    }
}

}  // namespace

void layoutMainWindow(MainWindowState& state) {
    RECT client;
    GetClientRect(state.window, &client);
    const int w = unscaled(client.right - client.left, state.windowDpi);
    const int h = unscaled(client.bottom - client.top, state.windowDpi);

    // The old cards are kept for the comparison below; the list must start empty because the pass
    // fills it anew.
    const std::vector<TextCard> before = std::move(state.textCards);
    state.textCards.clear();
    layoutPages(state, w, h);
    placeParentAreaTips(state);
    if (!state.pendingRepaint) {
        InvalidateRect(state.window, nullptr, TRUE);
    } else if (!sameCards(before, state.textCards)) {
        // While drawing is held, changed cards must be reported here: the window paints them
        // itself, so redrawing children would not update them.
        noteWholeWindow(state);
    }
}

void setTabCaption(const MainWindowState& state, int tab, std::u16string_view caption) {
    std::wstring text = wideString(caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(control(state, kIdTabs), TCM_SETITEMW, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&item));
}

void selectTab(MainWindowState& state, int tab) {
    // Set before the layout, which picks the page by it. TCM_SETCURSEL sends no TCN_SELCHANGE, so
    // this does not come back through onNotify.
    state.currentTab = tab;
    SendMessageW(control(state, kIdTabs), TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    if (tab == 1) showFavoritesPage(state.favorites);
    layoutMainWindow(state);
}

}  // namespace viewer
