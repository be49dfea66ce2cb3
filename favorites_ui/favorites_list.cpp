#include "favorites_ui/favorites_list.h"

#include <algorithm>

#include "core/win_text.h"
#include "core/ascii_case.h"
#include "favorites/favorite_path.h"
#include "favorites/library_scan.h"
#include "favorites_ui/favorites_ids.h"
#include "favorites_ui/page_controls.h"

namespace viewer {
namespace {

// Raised for the time of one fill, lowered on every way out.
class SuppressedEvents {
public:
    explicit SuppressedEvents(FavoritesPage& page) : page_(page), previous_(page.suppressListEvents) {
        page.suppressListEvents = true;
    }
    SuppressedEvents(const SuppressedEvents&) = delete;
    SuppressedEvents& operator=(const SuppressedEvents&) = delete;
    ~SuppressedEvents() { page_.suppressListEvents = previous_; }

private:
    FavoritesPage& page_;
    bool previous_;
};

FavoriteSort chosenSort(const FavoritesPage& page) {
    const LRESULT item = SendMessageW(pageControl(page, kIdSort), CB_GETCURSEL, 0, 0);
    return item == 1 ? FavoriteSort::ByUpdate : FavoriteSort::ByName;
}

// The text after the last separator, without copying it.
std::u16string_view fileNameOf(std::u16string_view path) {
    const std::size_t separator = path.find_last_of(u"\\/:");
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

// The row showing the edited favorite's file, or -1. The same file has the
// same name up to case, which spares the file-system queries of isSameFile
// for every other row.
int editedRow(const FavoritesPage& page) {
    if (!page.currentFavorite || page.currentFavorite->path.empty()) return -1;
    const std::u16string& edited = page.currentFavorite->path;
    const std::u16string_view editedName = fileNameOf(edited);
    for (std::size_t row = 0; row < page.visibleRows.size(); ++row) {
        const std::u16string& path = page.libraryEntries[page.visibleRows[row]].path;
        if (path.empty() || !equalsIgnoringAsciiCase(fileNameOf(path), editedName)) continue;
        if (isSameFile(edited, path)) return static_cast<int>(row);
    }
    return -1;
}

void setRowState(HWND list, int row, UINT state) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = state;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Clears the one selected and the one focused row. Clearing "all rows" (-1)
// would visit every row of a 10,000-row list, with a notification for each.
void clearRowStates(HWND list) {
    for (UINT which : {LVNI_SELECTED, LVNI_FOCUSED}) {
        const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), which));
        if (row >= 0) setRowState(list, row, 0);
    }
}

void fillListBox(HWND box, UINT reset, UINT add, const std::vector<std::u16string>& items, std::size_t first,
                 std::size_t end) {
    SendMessageW(box, reset, 0, 0);
    for (std::size_t i = first; i < end; ++i) SendMessageW(box, add, 0, reinterpret_cast<LPARAM>(wide(items[i])));
}

int categoryIndex(const FavoritesPage& page) {
    const auto found = std::find(page.categoryList.begin(), page.categoryList.end(), page.categoryFilter);
    return found == page.categoryList.end() ? -1 : static_cast<int>(found - page.categoryList.begin());
}

void selectCategoryChoices(const FavoritesPage& page) {
    const int index = categoryIndex(page);
    SendMessageW(pageControl(page, kIdCategoryList), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(pageControl(page, kIdCategoryCombo), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Copies as much of `text` as the list view's buffer takes.
void copyCellText(NMLVDISPINFOW& info, std::u16string_view text) {
    if (!info.item.pszText || info.item.cchTextMax <= 0) return;
    const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax) - 1;
    const std::size_t length = std::min(text.size(), room);
    std::copy_n(text.data(), length, reinterpret_cast<char16_t*>(info.item.pszText));
    info.item.pszText[length] = L'\0';
}

}  // namespace

void refreshFavoritesList(FavoritesPage& page, bool rescan) {
    const SuppressedEvents suppressed(page);
    if (rescan) {
        page.libraryEntries = scanLibrary(page.host.favoritesDir, page.host.templatesDir);
        page.libraryLoaded = true;
        rebuildCategoryLists(page);
    }
    page.visibleRows = visibleFavoriteRows(page.libraryEntries, page.categoryFilter, pageText(page, kIdSearch), chosenSort(page));

    // The list view holds no rows of its own, only their count and the
    // selection; the texts come from fillFavoritesCell as rows are drawn.
    HWND list = pageControl(page, kIdFavoritesList);
    clearRowStates(list);
    // Under Wine a new count costs a scroll-bar update of about 13 ms,
    // whatever the count; the same count only needs the rows drawn again.
    if (static_cast<std::size_t>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) != page.visibleRows.size()) {
        SendMessageW(list, LVM_SETITEMCOUNT, page.visibleRows.size(), 0);
    }
    const int row = editedRow(page);
    if (row >= 0) {
        setRowState(list, row, LVIS_SELECTED | LVIS_FOCUSED);
        SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    }
    InvalidateRect(list, nullptr, TRUE);

    // Only a rescan can change the count; a refilter leaves the tab alone.
    if (rescan && page.host.setTabCaption) page.host.setTabCaption(favoritesTabCaption(page.libraryEntries));
}

void rebuildCategoryLists(FavoritesPage& page) {
    const SuppressedEvents suppressed(page);
    const std::u16string editorCategory = pageText(page, kIdFavoriteCategory);
    page.categoryList = buildCategoryList(page.libraryEntries);
    const std::size_t count = page.categoryList.size();
    fillListBox(pageControl(page, kIdCategoryList), LB_RESETCONTENT, LB_ADDSTRING, page.categoryList, 0, count);
    fillListBox(pageControl(page, kIdCategoryCombo), CB_RESETCONTENT, CB_ADDSTRING, page.categoryList, 0, count);
    // The editor offers "未分類" and the real categories, not the two filters.
    fillListBox(pageControl(page, kIdFavoriteCategory), CB_RESETCONTENT, CB_ADDSTRING, page.categoryList, 1, count - 1);
    selectCategoryChoices(page);
    SetWindowTextW(pageControl(page, kIdFavoriteCategory), wide(editorCategory));
}

void chooseFavoritesCategory(FavoritesPage& page, int controlId) {
    const bool listBox = controlId == kIdCategoryList;
    const LRESULT index = SendMessageW(pageControl(page, controlId), listBox ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= page.categoryList.size()) return;
    page.categoryFilter = page.categoryList[static_cast<std::size_t>(index)];
    // The other control follows, so the narrow and wide layouts agree.
    selectCategoryChoices(page);
    refreshFavoritesList(page, false);
}

int selectedFavoritesRow(const FavoritesPage& page) {
    return static_cast<int>(
        SendMessageW(pageControl(page, kIdFavoritesList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void selectFavoritesRow(FavoritesPage& page, int row) {
    setRowState(pageControl(page, kIdFavoritesList), row, LVIS_SELECTED | LVIS_FOCUSED);
}

void fillFavoritesCell(const FavoritesPage& page, NMLVDISPINFOW& info) {
    if (!(info.item.mask & LVIF_TEXT)) return;
    if (info.item.iItem < 0 || static_cast<std::size_t>(info.item.iItem) >= page.visibleRows.size()) return;
    const Favorite& entry = page.libraryEntries[page.visibleRows[static_cast<std::size_t>(info.item.iItem)]];
    switch (info.item.iSubItem) {
    case 0: copyCellText(info, favoriteKindLabel(entry)); break;
    case 1: copyCellText(info, entry.name); break;
    case 2: copyCellText(info, entry.originLabel); break;
    case 3: copyCellText(info, favoritePreview(entry)); break;
    default: break;
    }
}

LRESULT findFavoritesRow(const FavoritesPage& page, const NMLVFINDITEMW& find) {
    // LVFI_WRAP alone also asks for a string; this search always wraps.
    const bool byText = (find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP)) != 0 &&
                        (find.lvfi.flags & (LVFI_PARAM | LVFI_NEARESTXY)) == 0;
    if (!byText || !find.lvfi.psz) return -1;
    const std::size_t start = find.iStart < 0 ? 0 : static_cast<std::size_t>(find.iStart);
    const std::optional<std::size_t> row = findRowByKind(page.libraryEntries, page.visibleRows, start,
                                                         fromWide(find.lvfi.psz), (find.lvfi.flags & LVFI_PARTIAL) == 0);
    return row ? static_cast<LRESULT>(*row) : -1;
}

}  // namespace viewer
