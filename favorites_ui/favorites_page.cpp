#include "favorites_ui/favorites_page.h"

#include <commctrl.h>

#include "favorites_ui/favorites_geometry.h"
#include "favorites_ui/favorites_ids.h"

namespace viewer {
namespace {

bool isEditorField(int id) {
    return id >= kIdFavoriteName && id <= kIdFavoriteNegative;
}

bool isEditorCommand(int id) {
    return id == kIdNewFavorite || id == kIdNewCategory || (id >= kIdFavoriteCopyPrompt && id <= kIdFavoriteImport);
}

void refilterFavorites(FavoritesPage&) {}
void chooseFavoritesCategory(FavoritesPage&, int) {}
void markFavoriteEditorDirty(FavoritesPage&, int, int) {}
void editorCommand(FavoritesPage&, int) {}

}  // namespace

PageGeometry favoritesPageLayout(const FavoritesPage&, int w, int h) {
    FavoritesPageInput input;
    input.w = w;
    input.h = h;
    return favoritesPageGeometry(input);
}

void prepareFavoritesPage(FavoritesPage&) {}
void resetFavoriteEditor(FavoritesPage&) {}

bool isFavoritesPageCommand(int id) {
    return id >= kIdSearch && id <= kIdFavoriteImport;
}

void favoritesCommand(FavoritesPage& page, int id, int code) {
    if (isEditorField(id)) {
        if (code == EN_CHANGE || code == CBN_EDITCHANGE || code == CBN_SELCHANGE) markFavoriteEditorDirty(page, id, code);
        return;
    }
    if (isEditorCommand(id)) {
        editorCommand(page, id);
        return;
    }
    switch (id) {
    case kIdSearch:
        if (code == EN_CHANGE) refilterFavorites(page);
        break;
    case kIdCategoryList:
        if (code == LBN_SELCHANGE) chooseFavoritesCategory(page, id);
        break;
    case kIdCategoryCombo:
        if (code == CBN_SELCHANGE) chooseFavoritesCategory(page, id);
        break;
    case kIdSort:
        if (code == CBN_SELCHANGE) refilterFavorites(page);
        break;
    }
}

LRESULT favoritesListNotify(FavoritesPage&, LPARAM) {
    return 0;
}

void favoritesContextMenu(FavoritesPage&, int, int) {}
void copySelectedFavorite(FavoritesPage&) {}

bool confirmCloseWithUnsavedFavorite(FavoritesPage&) {
    return true;
}

}  // namespace viewer
