/*
 * Finds the page's controls by id among the host window's children and reads or changes them; a
 * missing window or control reads as empty text and ignores changes.
 */
#include "favorites_ui/page_controls.h"

#include "core/win_text.h"

namespace viewer {

HWND pageControl(const FavoritesPage& page, int id) {
    return page.host.window ? GetDlgItem(page.host.window, id) : nullptr;
}

std::u16string pageText(const FavoritesPage& page, int id) {
    HWND target = pageControl(page, id);
    return target ? windowText(target) : std::u16string();
}

void setPageText(const FavoritesPage& page, int id, std::u16string_view text) {
    HWND target = pageControl(page, id);
    // An equal text is not set again, so an edit control sends no EN_CHANGE for it.
    if (!target || windowText(target) == text) return;
    SetWindowTextW(target, wideString(text).c_str());
}

void enablePageControl(const FavoritesPage& page, int id, bool enabled) {
    if (HWND target = pageControl(page, id)) EnableWindow(target, enabled ? TRUE : FALSE);
}

}  // namespace viewer
