// What the favorites page keeps: the host it may use of the main window, the
// scanned library and the favorite in the editor. The page's parts (list,
// editor, controls) and the registration dialog work on this record; the
// page itself (favorites_page.h) brings them together.
#pragma once

#include <windows.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace viewer
