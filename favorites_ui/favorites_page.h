// The favorites page of the main window: its controls, its layout and every
// command and notification of them. The main window creates the page, hands
// it what it needs of the window (the host) and routes the page's messages
// here; the page never reaches back into the window.
#pragma once

#include <windows.h>

#include <span>

#include "core/child_window.h"
#include "core/page_geometry.h"
#include "favorites_ui/favorites_page_state.h"

namespace viewer {

// The page's controls in creation order (which is also their tab order).
std::span<const ControlDef> favoritesPageControls();

// Where the page's controls go at a client size of w x h DIP.
PageGeometry layoutFavoritesPage(const FavoritesPage& page, int w, int h);

// When the page is shown: the library is scanned the first time; when the
// editor has no unsaved change and nothing is selected, the first row is
// selected and focused, which opens it in the editor.
void showFavoritesPage(FavoritesPage& page);
// An empty editor, as after start-up.
void resetFavoriteEditor(FavoritesPage& page);

// Whether a WM_COMMAND id belongs to the page.
bool isFavoritesPageCommand(int id);
// WM_COMMAND from one of the page's controls (id, notification code).
void favoritesCommand(FavoritesPage& page, int id, int code);
// WM_NOTIFY from the favorites list; the result of the message.
LRESULT favoritesListNotify(FavoritesPage& page, LPARAM lParam);
// WM_CONTEXTMENU on the favorites list; point in screen coordinates or (-1, -1).
void favoritesContextMenu(FavoritesPage& page, int x, int y);
// Enter or a double click in the favorites list.
void copySelectedFavorite(FavoritesPage& page);
// The unsaved-changes question at close; true when the window may close.
// A failed save is reported here and keeps the window open.
bool confirmCloseWithUnsavedFavorite(FavoritesPage& page);

}  // namespace viewer
