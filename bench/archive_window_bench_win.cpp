// The archive window of the real main window over an index of a large tree:
// one keystroke in the query box to the results painted again. Beside it, in
// the same run, the search alone (the same queries, no window) and one
// repaint of the results list, which are what a keystroke is made of.
// Usage (under Wine, with an X display): tarnwick-bench-archive-window.exe RUNS FOLDER
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/settings.h"
#include "app/startup.h"
#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/indexer.h"
#include "archive/query.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "archive_ui/search_worker.h"
#include "archive_ui/thumbnail_grid.h"
#include "bench/timing.h"
#include "bench/bench_window_win.h"
#include "core/com_apartment.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "testing/files_win.h"

using namespace viewer;
using namespace viewer::bench;
using viewer::test::removeTree;

namespace {

// Typed a letter at a time and taken back: one letter is answered by the
// index of short terms, from three on by the trigram index, and the empty
// box at the end lists every image.
constexpr wchar_t kTyped[] = L"lantern";

// The program's loop until `done`, waiting for the next message in between.
template <typename Done>
void pumpUntil(Done done) {
    MSG message;
    while (!done()) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) processLoopMessage(message);
        else MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// One key through the loop; the search runs on the window's own thread, so
// the time runs until its first rows are painted, and on to its total shown.
struct KeyTimes {
    double painted = 0;
    double total = 0;
};
KeyTimes timedKey(HWND edit, HWND list, WPARAM key) {
    const std::u16string before = windowText(edit);
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    PostMessageW(edit, WM_KEYDOWN, key, 1);
    PostMessageW(edit, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    pumpUntil([&] { return windowText(edit) != before && archiveSearchProgress().firstPage; });
    RedrawWindow(list, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    KeyTimes times;
    times.painted = since();
    pumpUntil([] { return archiveSearchProgress().total; });
    times.total = since();
    // Each key starts from a settled window, as a typist's next key mostly does.
    pumpUntil([] { return archiveSearchProgress().all; });
    return times;
}


}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarnwick-bench-archive-window.exe RUNS FOLDER\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string folder = toWtf8(toWide(argv[2]));
    wchar_t temp[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, temp)) return 1;
    const std::u16string dir =
        joinWindowsPath(fromWide(temp), u"tarnwick-bench-archive-" + toWide(std::to_string(GetCurrentProcessId())));
    CreateDirectoryW(wide(dir), nullptr);
    const std::vector<std::u16string> args = {u"Tarnwick.exe", u"--favorites-dir", joinWindowsPath(dir, u"fav"), u"--templates-dir",
                                              joinWindowsPath(dir, u"templates")};
    CreateDirectoryW(wide(joinWindowsPath(dir, u"fav")), nullptr);
    StartOutcome started = startProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL, args);
    if (!started.mainWindow) {
        std::fprintf(stderr, "the main window did not start (exit code %d)\n", started.exitCode);
        removeTree(dir);
        return 1;
    }
    HWND main = mainWindowHandle();
    MainWindowState& state = *mainWindowStateOf(main);
    // Where the window looks for its index.
    const std::string indexPath = toWtf8(joinWindowsPath(parentFolder(state.paths.settingsPath), u"archive.sqlite"));

    int status = 0;
    std::size_t indexed = 0;
    double indexSeconds = 0;
    try {
        ArchiveDb db = openArchiveForIndex(indexPath, nullptr);
        const std::string paths[] = {folder};
        IndexOptions options;
        options.threads = std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
        options.onReaderThread = [](const std::function<void()>& body) {
            const ComApartment com(ApartmentKind::Multithreaded);
            body();
        };
        indexSeconds = timeOnce([&] { indexed = indexArchive(db, paths, options).added; });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot index %s: %s\n", folder.c_str(), e.what());
        status = 1;
    }

    if (status == 0) {
        SendMessageW(main, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
        const HWND archive = openArchiveWindow();
        const HWND edit = archive ? GetDlgItem(archive, kIdArchiveQuery) : nullptr;
        const HWND list = archive ? GetDlgItem(archive, kIdArchiveResults) : nullptr;
        if (list) pumpUntil([] { return archiveSearchProgress().all; });
        if (!list || static_cast<std::size_t>(ListView_GetItemCount(list)) != indexed) {
            std::fprintf(stderr, "the archive window lists %d images of %zu indexed\n", list ? ListView_GetItemCount(list) : -1, indexed);
            status = 1;
        } else {
            // The list of rows, as this figure has always measured; the grid has a benchmark of its own.
            const bool grid = std::getenv("TARNWICK_BENCH_GRID") != nullptr;
            if (!grid) SendMessageW(GetDlgItem(archive, kIdArchiveListView), BM_CLICK, 0, 0);
            // The view shown is the one painted and timed: the other is hidden and paints nothing.
            const HWND shown = grid ? GetDlgItem(archive, kIdArchiveGrid) : list;
            settleAndPaint(shown);
            SetFocus(edit);
            std::vector<double> keys;
            std::vector<double> totals;
            std::vector<int> matched;  // rows after each key of the first run
            auto key = [&](WPARAM k) {
                const KeyTimes t = timedKey(edit, shown, k);
                keys.push_back(t.painted);
                totals.push_back(t.total);
            };
            for (int run = 0; run < runs && status == 0; ++run) {
                for (const wchar_t* c = kTyped; *c; ++c) {
                    key(static_cast<WPARAM>(std::towupper(*c)));
                    if (run == 0) matched.push_back(ListView_GetItemCount(list));
                }
                if (windowText(edit) != u"lantern") {
                    std::fprintf(stderr, "the query box holds \"%s\", not the word typed\n", toUtf8(windowText(edit)).c_str());
                    status = 1;
                }
                for (const wchar_t* c = kTyped; *c; ++c) {
                    key(VK_BACK);
                    if (run == 0) matched.push_back(ListView_GetItemCount(list));
                }
            }
            // The same queries answered without the window, on a connection of their own.
            std::vector<double> searches;
            std::vector<double> pages;
            {
                ArchiveDb reader = openArchiveForSearch(indexPath);
                std::vector<std::u16string> queries;
                const std::u16string word = fromWide(kTyped);
                for (std::size_t n = 1; n <= word.size(); ++n) queries.push_back(word.substr(0, n));
                for (std::size_t n = word.size(); n-- > 0;) queries.push_back(word.substr(0, n));
                for (int run = 0; run < runs; ++run) {
                    for (const std::u16string& q : queries) {
                        searches.push_back(timeOnce([&] { searchArchive(reader, parseQuery(q), {}); }));
                        pages.push_back(timeOnce([&] { searchArchive(reader, parseQuery(q), {0, kFirstSearchPage}); }));
                    }
                }
            }
            std::vector<double> paints;
            for (int run = 0; run < runs; ++run) {
                paints.push_back(timeOnce([&] {
                    RedrawWindow(shown, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                    GdiFlush();
                }));
            }
            std::string rowsPerKey;
            for (int count : matched) rowsPerKey += (rowsPerKey.empty() ? "" : " ") + std::to_string(count);
            const double keyMax = *std::max_element(keys.begin(), keys.end());
            const double totalMax = *std::max_element(totals.begin(), totals.end());
            const double searchMax = *std::max_element(searches.begin(), searches.end());
            char extra[512];
            std::snprintf(extra, sizeof extra,
                          "\"images\": %zu, \"keystroke_max_s\": %.6f, \"total_s\": %.6f, \"total_max_s\": %.6f, "
                          "\"search_max_s\": %.6f, \"first_page_search_s\": %.6f, \"list_repaint_s\": %.6f, "
                          "\"index_s\": %.6f, \"rows_per_key\": \"%s\"",
                          indexed, keyMax, median(totals), totalMax, searchMax, median(pages), median(paints), indexSeconds,
                          rowsPerKey.c_str());
            printResult("keystroke in the query box to the first rows painted", median(keys),
                        "the same searches, whole answers, without the window", median(searches), runs, extra);
        }
    }
    bench::closeBenchWindow(started);
    removeTree(dir);
    return status;
}
