// The favorites page of the main window: its controls, its layout and every
// command and notification of them. The main window creates the page, hands
// it what it needs of the window (the host) and routes the page's messages
// here; the page never reaches back into the window.
#pragma once

#include <windows.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/child_window.h"
#include "core/page_placement.h"
#include "favorites/favorite.h"
#include "favorites_ui/library_view.h"

namespace viewer {

// What the page may use of the main window.
struct FavoritesHost {
    HWND window = nullptr;  // parent of the page's controls, owner of its questions
    std::u16string favoritesDir;
    std::u16string templatesDir;
    std::function<void(std::u16string_view text)> setStatus;
    // The main window's copy with its status text and button flash.
    std::function<void(const std::u16string& text, const std::u16string& label, int feedbackControlId)> copyText;
    std::function<void(const std::exception& error)> reportError;
    // Restores every button that shows the copied label.
    std::function<void()> endCopyFlashes;
    // The tooltip of one of the page's controls.
    std::function<void(int id, const std::u16string& text)> setTip;
    // The caption of the page's tab.
    std::function<void(std::u16string_view caption)> setTabCaption;
    // Lays the window out again (the page's part through layoutFavoritesPage).
    std::function<void()> layout;
};

struct FavoritesPage {
    FavoritesHost host;

    // The list side.
    std::vector<Favorite> libraryEntries;  // the last scan, in scan order
    bool libraryLoaded = false;            // scanned lazily on the first showing
    std::vector<std::size_t> visibleRows;  // row i shows libraryEntries[visibleRows[i]]
    std::vector<std::u16string> categoryList;
    std::u16string categoryFilter = kAllCategoriesLabel;
    // Raised while the page fills or selects rows and fills the editor, so that
    // the controls' own notifications are not taken for the user's.
    bool suppressListEvents = false;

    // The editor: the last loaded or saved content, not the edits in the controls.
    std::optional<Favorite> currentFavorite;
    bool hasUnsavedChanges = false;
};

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
