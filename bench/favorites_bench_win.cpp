// The favorites tab of the real main window on a library of 10,000 favorites
// in 20 categories: one keystroke in the search box to the list painted
// again, and one change of category to the list painted again. Beside them,
// what filling the same rows into a list view row by row (LVM_INSERTITEMW and
// LVM_SETITEMTEXTW for each cell) costs, the way a non-virtual list would
// have to refill on every keystroke.
// Usage (under Wine, with an X display): tarnwick-bench-favorites.exe RUNS
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_layout.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/startup.h"
#include "bench/bench_window_win.h"
#include "bench/timing.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "favorites/favorite.h"
#include "favorites/favorite_file.h"
#include "favorites_ui/favorites_ids.h"
#include "favorites_ui/library_view.h"
#include "testing/favorite_fixtures.h"
#include "testing/files_win.h"

using namespace viewer;
using namespace viewer::bench;
using viewer::test::removeTree;
using viewer::test::writeWholeFile;

namespace {

constexpr int kCategories = 20;
constexpr int kPerCategory = 500;  // 20 x 500 = the library limit of 10,000
// The keystrokes measured: typing a word and taking it back letter by letter.
// The first letters keep every row (every name holds them), the later ones
// narrow the list to 1,000, 100 and 10 rows.
constexpr wchar_t kTyped[] = L"e 0123";

// A library's favorites, each updated on another day, so that the list's
// date column sorts them.
std::string favoriteFile(int index) {
    Favorite f = fixtures::keptFavorite(index);
    wchar_t updated[32];
    std::swprintf(updated, 32, L"2024-%02d-%02dT06:07:08Z", 1 + index % 12, 1 + index % 28);
    f.updated = fromWide(updated);
    return toUtf8(favoriteToJson(f));
}

bool makeLibrary(const std::u16string& root) {
    if (!CreateDirectoryW(wide(root), nullptr)) return false;
    int index = 0;
    for (int c = 0; c < kCategories; ++c) {
        wchar_t name[32];
        std::swprintf(name, 32, L"category %02d", c);
        const std::u16string category = joinWindowsPath(root, fromWide(name));
        if (!CreateDirectoryW(wide(category), nullptr)) return false;
        for (int i = 0; i < kPerCategory; ++i, ++index) {
            wchar_t file[64];
            std::swprintf(file, 64, L"favorite %05d.json", index);
            if (!writeWholeFile(joinWindowsPath(category, fromWide(file)), favoriteFile(index))) return false;
        }
    }
    return true;
}

void chooseCategory(HWND main, HWND box, HWND list, int index) {
    SendMessageW(box, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(main, WM_COMMAND, MAKEWPARAM(kIdCategoryList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    settleAndPaint(list);
}

// The same rows filled into an ordinary report list view, cell by cell.
double rowByRowFill(HWND parent, const std::vector<Favorite>& entries, const std::vector<std::size_t>& rows) {
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 0, 600, 600,
                                parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    for (int column = 0; column < 4; ++column) {
        LVCOLUMNW def{};
        def.mask = LVCF_WIDTH;
        def.cx = 100;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&def));
    }
    const double seconds = timeOnce([&] {
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const Favorite& entry = entries[rows[row]];
            std::u16string cells[4] = {std::u16string(favoriteKindLabel(entry)), entry.name, entry.originLabel,
                                       favoritePreview(entry)};
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(row);
            item.pszText = const_cast<wchar_t*>(wide(cells[0]));
            const int index = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            for (int column = 1; column < 4; ++column) {
                LVITEMW cell{};
                cell.iSubItem = column;
                cell.pszText = const_cast<wchar_t*>(wide(cells[column]));
                SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&cell));
            }
        }
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        GdiFlush();
    });
    DestroyWindow(list);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    wchar_t temp[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, temp)) return 1;
    const std::u16string dir =
        joinWindowsPath(fromWide(temp), u"tarnwick-bench-favorites-" + toWide(std::to_string(GetCurrentProcessId())));
    CreateDirectoryW(wide(dir), nullptr);
    const std::u16string root = joinWindowsPath(dir, u"fav");
    if (!makeLibrary(root)) {
        std::fprintf(stderr, "cannot write the library under the temporary folder\n");
        removeTree(dir);
        return 1;
    }
    const std::vector<std::u16string> args = {u"Tarnwick.exe", u"--favorites-dir", root, u"--templates-dir",
                                              joinWindowsPath(dir, u"templates")};
    StartOutcome started = startProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL, args);
    if (!started.mainWindow) {
        std::fprintf(stderr, "the main window did not start (exit code %d)\n", started.exitCode);
        removeTree(dir);
        return 1;
    }
    HWND main = mainWindowHandle();
    MainWindowState& state = *mainWindowStateOf(main);
    HWND list = GetDlgItem(main, kIdFavoritesList);
    HWND search = GetDlgItem(main, kIdSearch);
    HWND categories = GetDlgItem(main, kIdCategoryList);

    const double firstShowing = timeOnce([&] {
        selectTab(state, kFavoritesTab);
        settleAndPaint(list);
    });
    int status = 0;
    const FavoritesPage& page = state.favorites;
    if (page.libraryEntries.size() != 10'000 || page.visibleRows.size() != 10'000 || page.categoryList.size() != 23) {
        std::fprintf(stderr, "listed %zu entries, %zu rows, %zu category choices; expected 10000, 10000, 23\n",
                     page.libraryEntries.size(), page.visibleRows.size(), page.categoryList.size());
        status = 1;
    } else {
        SetFocus(search);
        std::vector<double> keys;
        std::vector<std::size_t> matched;  // rows shown after each letter of the first run
        for (int run = 0; run < runs; ++run) {
            for (const wchar_t* c = kTyped; *c; ++c) {
                keys.push_back(timeOnce([&] { keystroke(search, list, static_cast<WPARAM>(std::towupper(*c))); }));
                if (run == 0) matched.push_back(page.visibleRows.size());
            }
            if (windowText(search) != u"e 0123") {
                std::fprintf(stderr, "the search box holds \"%s\", not the word typed\n", toUtf8(windowText(search)).c_str());
                status = 1;
                break;
            }
            for (const wchar_t* c = kTyped; *c; ++c) keys.push_back(timeOnce([&] { keystroke(search, list, VK_BACK); }));
        }
        if (windowText(search) != u"" || page.visibleRows.size() != 10'000) {
            std::fprintf(stderr, "the search box did not come back empty\n");
            status = 1;
        }
        std::vector<double> switches;
        for (int run = 0; run < runs; ++run) {
            // すべて, 未分類 (empty here) and each category of 500; the old
            // templates' choice, the last, has nothing to show.
            for (int choice = 0; choice < 22; ++choice) {
                switches.push_back(timeOnce([&] { chooseCategory(main, categories, list, choice); }));
            }
        }
        const std::vector<std::size_t> all = visibleFavoriteRows(page.libraryEntries, kAllCategoriesLabel, u"", FavoriteSort::ByName);
        std::vector<double> fills;
        for (int run = 0; run < std::max(1, runs / 3); ++run) fills.push_back(rowByRowFill(main, page.libraryEntries, all));

        // The filter and sort alone, without the window.
        std::vector<double> filters;
        for (int run = 0; run < runs; ++run) {
            filters.push_back(timeOnce([&] { visibleFavoriteRows(page.libraryEntries, kAllCategoriesLabel, u"e", FavoriteSort::ByName); }));
        }
        // What a refill is made of: one new row count for the list view, and
        // the list drawn again.
        std::vector<double> counts, paints;
        for (int run = 0; run < runs; ++run) {
            counts.push_back(timeOnce([&] {
                SendMessageW(list, LVM_SETITEMCOUNT, 9'999, 0);
                SendMessageW(list, LVM_SETITEMCOUNT, 10'000, 0);
            }) / 2);
            paints.push_back(timeOnce([&] {
                RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                GdiFlush();
            }));
        }
        std::string rowsPerLetter;
        for (std::size_t count : matched) rowsPerLetter += (rowsPerLetter.empty() ? "" : " ") + std::to_string(count);
        std::vector<double> sortedKeys = keys;
        std::sort(sortedKeys.begin(), sortedKeys.end());
        std::vector<double> sortedSwitches = switches;
        std::sort(sortedSwitches.begin(), sortedSwitches.end());
        char extra[512];
        std::snprintf(extra, sizeof extra,
                      "\"keystroke_max_s\": %.6f, \"category_s\": %.6f, \"category_max_s\": %.6f, "
                      "\"row_by_row_fill_s\": %.6f, \"first_showing_s\": %.6f, \"filter_sort_s\": %.6f, \"set_item_count_s\": %.6f, "
                      "\"list_repaint_s\": %.6f, \"rows_per_letter\": \"%s\"",
                      sortedKeys.back(), median(switches), sortedSwitches.back(), median(fills), firstShowing,
                      median(filters), median(counts), median(paints), rowsPerLetter.c_str());
        printResult("keystroke in the search box to the list painted", median(keys),
                    "10,000 rows filled row by row into a list view", median(fills), runs, extra);
    }
    closeBenchWindow(started);
    removeTree(dir);
    return status;
}
