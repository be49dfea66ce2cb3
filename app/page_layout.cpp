// Applies the page geometry to the real controls.
#include <windows.h>
#include <commctrl.h>

#include "app/collaborators.h"
#include "app/control_ids.h"
#include "core/dpi.h"
#include "app/main_layout.h"
#include "app/main_paint.h"
#include "app/main_window.h"
#include "app/page_geometry.h"
#include "app/settings.h"
#include "core/win_text.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

COLORREF accentColor(int kind) {
    // The kind indexes the colour table directly, so -1 and values past its end must be caught
    // here; both get the colour for no source.
    if (kind < 0 || kind >= static_cast<int>(std::size(kSourceAccentColors))) return kNoSourceAccentColor;
    return kSourceAccentColors[kind];
}

void applyGeometry(const PageGeometry& geometry, int listId) {
    for (const Placement& p : geometry.controls) {
        placeControl(p.id, p.x, p.y, p.width, p.height);
        showControl(p.id, p.shown);
    }
    for (const CardPlacement& card : geometry.cards) {
        if (card.shown) {
            placeCard(card.titleId, card.buttonId, card.textId, card.x, card.y, card.width, card.height,
                      accentColor(card.accentKind));
        } else {
            hideCard(card.titleId, card.buttonId, card.textId);
        }
    }
    // Controls and cards were handed their DIP numbers unchanged; the column message goes straight
    // to the list, so its widths are scaled here with the window's DPI. Without state or list the
    // placements above still stand.
    const MainWindowState* state = mainWindowState();
    HWND list = control(listId);
    if (!state || !list) return;
    for (std::size_t i = 0; i < geometry.columnWidths.size(); ++i) {
        SendMessageW(list, LVM_SETCOLUMNWIDTH, i, scaled(geometry.columnWidths[i], state->windowDpi));
    }
}

}  // namespace

void layoutImageInfoPage(int w, int h) {
    const MainWindowState* state = mainWindowState();
    if (!state) return;
    const PromptSource* shown = shownSource(state->promptSources, state->selectedSource);
    InfoPageInput input;
    input.w = w;
    input.h = h;
    input.paired = uiSettings.paired;
    input.details = uiSettings.details;
    input.isLoading = state->isLoading;
    input.hasPreview = state->currentPreview != nullptr;
    input.hasInfo = state->currentMetadata.info.has_value();
    input.selectedSource = state->selectedSource;
    input.selectedKind = shown ? static_cast<int>(sourceKindIndex(shown->key)) : -1;
    // The notice is worked out from the fields filled so far, and noticeShown then follows from
    // it. infoPageGeometry has to come after both, or it would lay out the page with noticeShown
    // still false. The last argument is true when the paired view is switched on but
    // infoShowsPaired declines it.
    const std::u16string notice =
        infoNoticeText(state->metadataError, infoNoInformation(input), !state->promptSources.empty(),
                       shown && shown->key == uiSettings.source, uiSettings.paired && !infoShowsPaired(input));
    input.noticeShown = !notice.empty();
    setControlText(kIdNotice, notice);
    applyGeometry(infoPageGeometry(input), kIdKeySettings);
}

void layoutFavoritesPage(int w, int h) {
    FavoritesPageInput input;
    input.w = w;
    input.h = h;
    applyGeometry(favoritesPageGeometry(input), kIdFavoritesList);
}

void setControlTip(int id, const std::u16string& text) {
    MainWindowState* state = mainWindowState();
    HWND target = control(id);
    if (!state || !target || !state->tooltip) return;
    // Stored first, so that the message below points at text held by the window state and not at
    // the caller's string.
    state->controlTips[id] = text;
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = state->window;
    tool.uId = reinterpret_cast<UINT_PTR>(target);
    // Owner window and control handle identify the tool, so deleting needs no text. Deleting
    // before adding replaces an earlier tip; where there was none, the delete finds nothing and
    // the add makes the first one.
    SendMessageW(state->tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tool.lpszText = const_cast<wchar_t*>(wide(state->controlTips[id]));
    SendMessageW(state->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace viewer
