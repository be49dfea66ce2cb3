// The favorites page of the main window: its controls, its layout and every
// command and notification of them. The main window creates the page, hands
// it what it needs of the window (the host) and routes the page's messages
// here; the page never reaches back into the window.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/child_window.h"
#include "core/page_placement.h"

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
};

struct FavoritesPage {
    FavoritesHost host;
};

// The page's controls in creation order (which is also their tab order).
std::span<const ControlDef> favoritesPageControls();

// Where the page's controls go at a client size of w x h DIP.
PageGeometry favoritesPageLayout(const FavoritesPage& page, int w, int h);

// Before the page is first shown: scan the library; when the editor has no
// unsaved change and nothing is selected, select and focus the first row.
void prepareFavoritesPage(FavoritesPage& page);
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
bool confirmCloseWithUnsavedFavorite(FavoritesPage& page);

}  // namespace viewer
