// The favorites page's controls, children of the main window, by id.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "favorites_ui/favorites_page_state.h"

namespace viewer {

HWND pageControl(const FavoritesPage& page, int id);
std::u16string pageText(const FavoritesPage& page, int id);
// Sets the text only when it differs, so a refill does not flicker.
void setPageText(const FavoritesPage& page, int id, std::u16string_view text);
void enablePageControl(const FavoritesPage& page, int id, bool enabled);

}  // namespace viewer
