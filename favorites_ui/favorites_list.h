// The list side of the favorites page: reading the library, the category
// choices, filling the favorites list (a virtual list view: the rows are
// drawn from visibleRows on demand) and its selection.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "favorites_ui/favorites_page_state.h"

namespace viewer {

// Rebuilds the list from the search box, the sort choice and the category
// filter; with `rescan` the library is read again first and the category
// choices are rebuilt. The row of the favorite being edited is selected.
void refreshFavoritesList(FavoritesPage& page, bool rescan);
// Refills categoryList and the category controls 301, 302 and 308.
void rebuildCategoryLists(FavoritesPage& page);
// 301 or 302 chose another category: filter by it (unsaved changes stay).
void chooseFavoritesCategory(FavoritesPage& page, int controlId);

// The selected row, or -1.
int selectedFavoritesRow(const FavoritesPage& page);
// Selects and focuses one row; the list notifies as for a click.
void selectFavoritesRow(FavoritesPage& page, int row);

// LVN_GETDISPINFO: the text of one cell of a visible row.
void fillFavoritesCell(const FavoritesPage& page, NMLVDISPINFOW& info);
// LVN_ODFINDITEM, sent when the user types in the list: the row whose "種類"
// begins with the typed text (see findRowByKind), or -1. Searches by item
// data or position find nothing.
LRESULT findFavoritesRow(const FavoritesPage& page, const NMLVFINDITEMW& find);

}  // namespace viewer
