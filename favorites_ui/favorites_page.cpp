/*
 * Routes the main window's commands, list notifications and context-menu requests to the list and
 * editor code, and decides when another favorite is opened. Selecting a row, by the user or by
 * selectFavoritesRow, comes back as LVN_ITEMCHANGED and leads to openSelectedRow, which settles
 * unsaved changes before it replaces currentFavorite. While suppressListEvents is raised,
 * selection changes made by a refresh are ignored, so rebuilding the list does not open anything.
 */
#include "favorites_ui/favorites_page.h"

#include <commctrl.h>

#include "core/gdi_handles.h"
#include "favorites/favorite_path.h"
#include "favorites_ui/favorite_editor.h"
#include "favorites_ui/favorites_page_geometry.h"
#include "favorites_ui/favorites_ids.h"
#include "favorites_ui/favorites_list.h"
#include "favorites_ui/page_controls.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

// The keyboard's context menu opens this far right of the row's left edge.
constexpr int kKeyboardMenuOffset = 20;

bool isEditorField(int id) {
    return id >= kIdFavoriteName && id <= kIdFavoriteNegative;
}

// 305 and 306 are named singly because the editor fields 307 to 310 lie between them and the
// buttons 311 to 317.
bool isEditorCommand(int id) {
    return id == kIdNewFavorite || id == kIdNewCategory || (id >= kIdFavoriteCopyPrompt && id <= kIdFavoriteImport);
}

// A row the user selected: open it unless it is the favorite already open;
// with unsaved changes the user decides first, and a refusal puts the
// selection back on the favorite being edited.
void openSelectedRow(FavoritesPage& page, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= page.visibleRows.size()) return;
    // A copy, not a reference: answering Yes below saves and rescans, which replaces
    // libraryEntries and may move the row.
    const Favorite chosen = page.libraryEntries[page.visibleRows[static_cast<std::size_t>(row)]];
    if (page.currentFavorite && isSameFile(page.currentFavorite->path, chosen.path)) return;
    const bool hadChanges = page.hasUnsavedChanges;
    bool goOn = false;
    try {
        goOn = confirmDiscardChanges(page);
    } catch (...) {
        // The list has already moved its selection to the clicked row; refreshing puts it back on
        // the favorite still being edited.
        refreshFavoritesList(page, false);
        throw;  // the failed save is reported by the window's guard
    }
    if (!goOn) {
        refreshFavoritesList(page, false);
        return;
    }
    page.currentFavorite = chosen;
    page.hasUnsavedChanges = false;
    showCurrentFavorite(page);
    updateEditorState(page);
    // Saving first rescanned the library and selected the saved row.
    if (hadChanges) refreshFavoritesList(page, false);
}

void onItemChanged(FavoritesPage& page, const NMLISTVIEW& change) {
    if (page.suppressListEvents || !(change.uChanged & LVIF_STATE)) return;
    // Only the step from unselected to selected counts. Going from row 2 to row 5 also reports row
    // 2 losing its selection, and a mere focus change reports a row selected before and after;
    // neither may open anything.
    if (!(change.uNewState & LVIS_SELECTED) || (change.uOldState & LVIS_SELECTED)) return;
    openSelectedRow(page, change.iItem);
}

bool buttonEnabled(const FavoritesPage& page, int id) {
    return IsWindowEnabled(pageControl(page, id)) != FALSE;
}

}  // namespace

PageGeometry layoutFavoritesPage(const FavoritesPage& page, int w, int h) {
    const std::optional<Favorite>& current = page.currentFavorite;
    FavoritesPageInput input;
    input.w = w;
    input.h = h;
    input.fullText = current && current->kind == kKindFull;
    input.oldTemplate = current && current->isOldTemplate;
    // -1 stands for no open favorite, as 0 could be a real kind index.
    input.accentKind = current ? static_cast<int>(sourceKindIndex(current->originType)) : -1;
    return favoritesPageGeometry(input);
}

void showFavoritesPage(FavoritesPage& page) {
    // The library is read when the page is first shown, not before; later calls reuse the loaded
    // entries.
    if (!page.libraryLoaded) refreshFavoritesList(page, true);
    if (!page.hasUnsavedChanges && selectedFavoritesRow(page) < 0 && !page.visibleRows.empty()) {
        // The selection notifies synchronously, so the first favorite is open in the editor when
        // this returns. Unsaved changes rule it out, since it would raise the question merely for
        // showing the page.
        selectFavoritesRow(page, 0);
    }
}

void resetFavoriteEditor(FavoritesPage& page) {
    page.currentFavorite.reset();
    page.hasUnsavedChanges = false;
    showCurrentFavorite(page);
    updateEditorState(page);
}

bool isFavoritesPageCommand(int id) {
    return id >= kIdSearch && id <= kIdFavoriteImport;
}

void favoritesCommand(FavoritesPage& page, int id, int code) {
    if (isEditorField(id)) {
        if (code == EN_CHANGE || code == CBN_EDITCHANGE || code == CBN_SELCHANGE) markFavoriteEdited(page);
        return;
    }
    if (isEditorCommand(id)) {
        editorCommand(page, id);
        return;
    }
    switch (id) {
    case kIdSearch:
        // Unlike the choices below, whose notifications come only from the user, an edit control
        // can also report text set by the program, hence the check.
        if (code == EN_CHANGE && !page.suppressListEvents) refreshFavoritesList(page, false);
        break;
    case kIdCategoryList:
        if (code == LBN_SELCHANGE) chooseFavoritesCategory(page, id);
        break;
    case kIdCategoryCombo:
        if (code == CBN_SELCHANGE) chooseFavoritesCategory(page, id);
        break;
    case kIdSort:
        if (code == CBN_SELCHANGE) refreshFavoritesList(page, false);
        break;
    }
}

LRESULT favoritesListNotify(FavoritesPage& page, LPARAM lParam) {
    // Each list-view notification structure begins with an NMHDR, so the code is read first and
    // tells which type the cast may use.
    const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
    switch (header.code) {
    case LVN_GETDISPINFOW: fillFavoritesCell(page, *reinterpret_cast<NMLVDISPINFOW*>(lParam)); break;
    // The list view takes this return value as the found row, or -1 for none; the other
    // notifications handled here return 0.
    case LVN_ODFINDITEMW: return findFavoritesRow(page, *reinterpret_cast<const NMLVFINDITEMW*>(lParam));
    case LVN_ITEMCHANGED: onItemChanged(page, *reinterpret_cast<const NMLISTVIEW*>(lParam)); break;
    case NM_DBLCLK:
        if (!page.suppressListEvents) copySelectedFavorite(page);
        break;
    default: break;
    }
    return 0;
}

void favoritesContextMenu(FavoritesPage& page, int x, int y) {
    HWND list = pageControl(page, kIdFavoritesList);
    POINT at{x, y};
    // WM_CONTEXTMENU passes -1, -1 when the menu was asked for by key.
    if (x == -1 && y == -1) {
        // From the keyboard: below the selected row, or at the list's top.
        const int row = selectedFavoritesRow(page);
        RECT bounds{};
        if (row >= 0) {
            // LVM_GETITEMRECT reads the wanted part of the row from `left` before it overwrites
            // the rectangle. For a row with left 0 and bottom 44 the menu opens at 20, 44 in the
            // list; without a row, at 20, 0.
            bounds.left = LVIR_BOUNDS;
            SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
        }
        at = {bounds.left + kKeyboardMenuOffset, bounds.bottom};
        ClientToScreen(list, &at);
    } else {
        LVHITTESTINFO hit{};
        hit.pt = at;
        ScreenToClient(list, &hit.pt);
        const int row = static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (row < 0) return;
        // Opens the row through its notification before returning, so the menu below acts on the
        // clicked favorite. A row already selected causes no change and stays open.
        selectFavoritesRow(page, row);
        // The editor may have refused to switch (unsaved changes, Cancel).
        if (selectedFavoritesRow(page) != row) return;
    }

    const bool full = page.currentFavorite && page.currentFavorite->kind == kKindFull;
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    // Takes the state from the editor's own buttons, so the menu and the editor agree on what can
    // be copied.
    auto grey = [&](int id) { return buttonEnabled(page, id) ? MF_ENABLED : MF_GRAYED; };
    AppendMenuW(menu.get(), MF_STRING | grey(kIdFavoriteCopyPrompt), kIdFavoriteCopyPrompt, full ? L"全文をコピー" : L"Promptをコピー");
    if (!full) AppendMenuW(menu.get(), MF_STRING | grey(kIdFavoriteCopyNegative), kIdFavoriteCopyNegative, L"Negativeをコピー");
    // TPM_RETURNCMD hands back the chosen id instead of posting WM_COMMAND; 0 means the menu was
    // dismissed.
    const int chosen = static_cast<int>(TrackPopupMenu(menu.get(), TPM_RETURNCMD, at.x, at.y, 0, page.host.window, nullptr));
    if (chosen != 0) editorCommand(page, chosen);
}

void copySelectedFavorite(FavoritesPage& page) {
    // Copies from the open favorite's controls, including unsaved edits, not from the list row.
    copyFavoriteText(page, listCopyTakesNegative(page.currentFavorite, pageText(page, kIdFavoritePrompt)));
}

bool confirmCloseWithUnsavedFavorite(FavoritesPage& page) {
    try {
        return confirmDiscardChanges(page);
    } catch (const std::exception& error) {
        page.host.reportError(error);
        // A failed save counts as a refusal to close, so the edits stay in the editor after the
        // error is reported.
        return false;
    }
}

}  // namespace viewer
