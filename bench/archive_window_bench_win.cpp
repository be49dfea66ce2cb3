// The archive window of the real main window over an index of a large tree:
// one keystroke in the query box to the results painted again. Beside it, in
// the same run, the search alone (the same queries, no window), one repaint
// of the results, and where the window thread's time goes per delivery.
//
// Usage (under Wine, with an X display):
//   tarnwick-bench-archive-window.exe RUNS FOLDER [INDEX]
// INDEX is a kept index of FOLDER (tarnwick-info.exe --index --db INDEX
// FOLDER, or an earlier run of this program): indexing 100,000 images under
// Wine takes minutes, so it is copied to where the window looks and brought
// up to date there; when it is not there yet, FOLDER is indexed and a copy
// kept at INDEX.
//
// Environment:
//   TARNWICK_BENCH_GRID=1    the grid shown (the window's default view); else "一覧"
//   TARNWICK_BENCH_MAKING=1  thumbnails being made by the grid's workers during
//                            the keystrokes: FOLDER-pictures (written once) adds
//                            1024 x 1536 PNGs newer than the tree that every
//                            key's first screens show, and each run opens the
//                            window afresh on an empty thumbnail cache
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <string>
#include <thread>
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
#include "bench/bench_window_win.h"
#include "bench/synthetic_files.h"
#include "bench/timing.h"
#include "core/com_apartment.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/window_messages.h"
#include "core/windows_path.h"
#include "testing/files_win.h"
#include "thumbnails/decode_budget.h"
#include "thumbnails/make_thumbnail.h"
#include "thumbnails/thumbnail_cache_path.h"
#include "thumbnails/thumbnail_codec.h"
#include "thumbnails/thumbnail_pool.h"

using namespace viewer;
using namespace viewer::bench;
using viewer::test::removeTree;

namespace {

// Typed a letter at a time and taken back: one letter is answered by the
// index of short terms, from three on by the trigram index, and the empty
// box at the end lists every image.
constexpr wchar_t kTyped[] = L"lantern";

// Result counts whose SetItemCountEx is timed on the view shown.
constexpr int kItemCounts[] = {200, 20'000, 100'000};

double ms(double seconds) { return seconds * 1000; }

// What one key cost, each from the key posted, and the window thread's part.
struct KeyTimes {
    double painted = 0;      // the first screen of the new results painted
    double total = 0;        // the exact total in the status line
    double all = 0;          // every row there
    double keyHandled = 0;   // the key's messages handled: the search asked for
    double searchStarted = 0;  // the search thread at its first page
    double pagePosted = 0;     // ... and on to the count: the first page was handed over
    double pageTaken = 0;    // the first page taken from the window's queue
    double pageHandling = 0; // the window thread in that delivery
    double paint = 0;        // the window thread in the first screen's paint
    double thumbnails = 0;   // the window thread in thumbnail deliveries until painted
    int thumbnailCount = 0;
    int thumbnailsAll = 0;
    int cellsPainted = 0;    // the grid's cells painted, key to every row there   // thumbnail deliveries from the key to every row there
    double allHandling = 0;  // the window thread in the delivery of every row
    double longest = 0;      // the longest single message, key to every row
};

// The program's loop, one message at a time, as GetMessage would hand them
// out (posted messages, then paints), timing what the window thread spends.
class TimedLoop {
public:
    TimedLoop(HWND shown) : shown_(shown) {}

    // Pumps until `done`, waiting for the next message in between.
    template <typename Done>
    void until(KeyTimes& times, std::chrono::steady_clock::time_point start, Done done) {
        MSG message;
        while (!done()) {
            if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
                continue;
            }
            const double taken = secondsSince(start);
            const bool searched = message.message == WMU_ARCHIVE_SEARCHED;
            const auto kind = searched ? reinterpret_cast<const SearchResult*>(message.lParam)->kind : SearchResult::Kind::Failed;
            const bool paint = message.message == WM_PAINT && message.hwnd == shown_;
            const bool thumbnail = message.message == WMU_THUMBNAIL_MADE;
            const bool pageBefore = archiveSearchProgress().firstPage;
            const double spent = timeOnce([&] { processLoopMessage(message); });
            times.longest = std::max(times.longest, spent);
            if (searched && kind == SearchResult::Kind::FirstPage && !pageBefore && archiveSearchProgress().firstPage) {
                times.pageTaken = taken;
                times.pageHandling = spent;
            }
            if (searched && kind == SearchResult::Kind::All) times.allHandling += spent;
            if (paint && archiveSearchProgress().firstPage && times.paint == 0) times.paint = spent;
            if (thumbnail) ++times.thumbnailsAll;
            if (thumbnail && times.painted == 0) {
                times.thumbnails += spent;
                ++times.thumbnailCount;
            }
        }
    }

private:
    HWND shown_;
};

// The search thread's steps, told by the window's search hook: when the
// first page was started and when the next step began (the page handed over).
struct SearchSteps {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> starts;
};
SearchSteps gSteps;
std::atomic<int> gCellsPainted{0};

double stepAt(std::size_t n, std::chrono::steady_clock::time_point start) {
    std::lock_guard lock(gSteps.mutex);
    return n < gSteps.starts.size() ? std::chrono::duration<double>(gSteps.starts[n] - start).count() : 0;
}

// One key through the loop. The search runs on the window's own thread; the
// key is painted once the first page has been handled and the view shown has
// nothing left to paint, in the order the loop hands out its messages (a
// paint comes after every posted message, thumbnails included).
KeyTimes timedKey(HWND edit, HWND shown, WPARAM key) {
    const std::u16string before = windowText(edit);
    const auto start = std::chrono::steady_clock::now();
    KeyTimes times;
    TimedLoop loop(shown);
    {
        std::lock_guard lock(gSteps.mutex);
        gSteps.starts.clear();
    }
    gCellsPainted = 0;
    PostMessageW(edit, WM_KEYDOWN, key, 1);
    PostMessageW(edit, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    loop.until(times, start, [&] { return windowText(edit) != before; });
    times.keyHandled = secondsSince(start);
    loop.until(times, start, [&] { return archiveSearchProgress().firstPage && !GetUpdateRect(shown, nullptr, FALSE); });
    times.painted = secondsSince(start);
    loop.until(times, start, [] { return archiveSearchProgress().total; });
    times.total = secondsSince(start);
    // Each key starts from a settled window, as a typist's next key mostly does.
    loop.until(times, start, [] { return archiveSearchProgress().all; });
    times.all = secondsSince(start);
    times.cellsPainted = gCellsPainted;
    times.searchStarted = stepAt(0, start);
    times.pagePosted = stepAt(1, start);
    return times;
}

// A prepared index copied into place; false when there is none to copy.
bool copyPreparedIndex(const std::u16string& from, const std::u16string& to) {
    if (from.empty() || GetFileAttributesW(wide(from)) == INVALID_FILE_ATTRIBUTES) return false;
    for (const char16_t* suffix : {u"", u"-wal"}) {
        const std::u16string source = from + suffix;
        const std::u16string target = to + suffix;
        DeleteFileW(wide(target));
        if (GetFileAttributesW(wide(source)) != INVALID_FILE_ATTRIBUTES && !CopyFileW(wide(source), wide(target), FALSE)) return false;
    }
    DeleteFileW(wide(to + u"-shm"));
    return true;
}

std::size_t imagesIn(const std::string& indexPath) {
    ArchiveDb db = openArchiveForSearch(indexPath);
    Statement count(db.db.get(), "SELECT count(*) FROM image");
    return count.step() ? static_cast<std::size_t>(count.integer(0)) : 0;
}

Bytes picturePng(std::uint64_t seed) {
    using namespace fixtures;
    constexpr std::uint32_t kWidth = 1024;
    constexpr std::uint32_t kHeight = 1536;
    return concat({pngSignature(), pngIhdr(kWidth, kHeight, 8, 2),
                   idatChunks(zlibCompress(pictureScanlines(kWidth, kHeight, seed), 6), 1 << 16), pngIend()});
}

// The pictures the grid's workers make during the keystrokes: one group per
// letter of kTyped whose prompt holds the word's first N letters and no
// more, the one-letter group the newest, all newer than the tree. Each typed
// key's first screens are then a group of its own, uncached in a fresh
// window, as when a user types over pictures never shown before.
constexpr int kPicturesPerGroup = 60;

Bytes picturePng(std::uint64_t seed, const std::string& parameters) {
    using namespace fixtures;
    constexpr std::uint32_t kWidth = 1024;
    constexpr std::uint32_t kHeight = 1536;
    return concat({pngSignature(), pngIhdr(kWidth, kHeight, 8, 2), iTXt("parameters", parameters),
                   idatChunks(zlibCompress(pictureScanlines(kWidth, kHeight, seed), 6), 1 << 16), pngIend()});
}

std::u16string writePictures(const std::u16string& tree) {
    const std::u16string root = tree + u"-pictures";
    const std::u16string complete = joinWindowsPath(root, u".complete");
    if (GetFileAttributesW(wide(complete)) != INVALID_FILE_ATTRIBUTES) return root;
    CreateDirectoryW(wide(root), nullptr);
    const std::u16string word = fromWide(kTyped);
    for (std::size_t letters = word.size(); letters >= 1; --letters) {
        const std::u16string group = joinWindowsPath(root, u"g" + toWide(std::to_string(letters)));
        CreateDirectoryW(wide(group), nullptr);
        const Bytes png = picturePng(letters, toUtf8(word.substr(0, letters)) + " picture, masterpiece\nSteps: 20, Seed: " +
                                                  std::to_string(letters));
        for (int i = 0; i < kPicturesPerGroup; ++i) {
            test::writeWholeFile(joinWindowsPath(group, u"p" + toWide(std::to_string(i)) + u".png"), std::string(png.begin(), png.end()));
        }
    }
    test::writeWholeFile(complete, "");
    return root;
}

template <typename F>
std::vector<double> collect(const std::vector<KeyTimes>& keys, F field) {
    std::vector<double> values;
    for (const KeyTimes& k : keys) values.push_back(field(k));
    return values;
}

double maxOf(const std::vector<double>& values) { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarnwick-bench-archive-window.exe RUNS FOLDER [INDEX]\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string folder = toWtf8(toWide(argv[2]));
    const std::u16string prepared = argc > 3 ? toWide(argv[3]) : std::u16string();
    const bool grid = std::getenv("TARNWICK_BENCH_GRID") != nullptr;
    const bool making = std::getenv("TARNWICK_BENCH_MAKING") != nullptr;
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
    const std::u16string indexFile = joinWindowsPath(parentFolder(state.paths.settingsPath), u"archive.sqlite");
    const std::string indexPath = toWtf8(indexFile);

    int status = 0;
    std::size_t indexed = 0;
    double indexSeconds = 0;
    bool copied = false;
    try {
        copied = copyPreparedIndex(prepared, indexFile);
        // A copy is brought up to date (nothing is read when nothing changed).
        ArchiveDb db = openArchiveForIndex(indexPath, nullptr);
        std::vector<std::string> paths = {folder};
        if (making) paths.push_back(toWtf8(writePictures(fromWtf8(folder))));
        IndexOptions options;
        options.threads = std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
        options.onReaderThread = [](const std::function<void()>& body) {
            const ComApartment com(ApartmentKind::Multithreaded);
            body();
        };
        indexSeconds = timeOnce([&] { indexArchive(db, paths, options); });
        std::fprintf(stderr, "index %s in %.1f s\n", copied ? "copied and brought up to date" : "made", indexSeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot index %s: %s\n", folder.c_str(), e.what());
        status = 1;
    }
    if (status == 0) {
        indexed = imagesIn(indexPath);
        if (!prepared.empty() && !copied) {
            execute(openArchiveForSearch(indexPath).db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
            if (!CopyFileW(wide(indexFile), wide(prepared), FALSE)) std::fprintf(stderr, "could not keep a copy of the index\n");
        }
    }

    if (status == 0) {
        setGridPaintHook([](int, bool) { ++gCellsPainted; });
        setArchiveSearchHook([] {
            std::lock_guard lock(gSteps.mutex);
            gSteps.starts.push_back(std::chrono::steady_clock::now());
        });
        // The window opened by command 405 with every image listed and the view chosen.
        HWND archive = nullptr, edit = nullptr, list = nullptr, shown = nullptr;
        auto openWindow = [&] {
            if (archive) {
                SendMessageW(archive, WM_CLOSE, 0, 0);
                settleAndPaint(main);
            }
            if (making) {
                // Every thumbnail is made anew during the keys.
                const std::string cache = thumbnailCachePath(indexPath);
                for (const char* suffix : {"", "-wal", "-shm"}) DeleteFileW(wide(toWide(cache + suffix)));
            }
            SendMessageW(main, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
            archive = openArchiveWindow();
            edit = archive ? GetDlgItem(archive, kIdArchiveQuery) : nullptr;
            list = archive ? GetDlgItem(archive, kIdArchiveResults) : nullptr;
            if (!list) return false;
            MSG message;
            while (!archiveSearchProgress().all) {
                if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) processLoopMessage(message);
                else MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            }
            if (static_cast<std::size_t>(ListView_GetItemCount(list)) != indexed) return false;
            if (!grid) SendMessageW(GetDlgItem(archive, kIdArchiveListView), BM_CLICK, 0, 0);
            // The view shown is the one painted and timed: the other is hidden and paints nothing.
            shown = grid ? GetDlgItem(archive, kIdArchiveGrid) : list;
            settleAndPaint(shown);
            SetFocus(edit);
            return true;
        };
        if (!openWindow()) {
            std::fprintf(stderr, "the archive window lists %d images of %zu indexed\n", list ? ListView_GetItemCount(list) : -1, indexed);
            status = 1;
        } else {
            std::vector<KeyTimes> keys;
            std::vector<int> matched;  // rows after each key of the first run
            auto key = [&](WPARAM k) { keys.push_back(timedKey(edit, shown, k)); };
            for (int run = 0; run < runs && status == 0; ++run) {
                if (making && run > 0 && !openWindow()) {
                    std::fprintf(stderr, "the archive window did not open again\n");
                    status = 1;
                    break;
                }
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
                // A run at 100,000 images takes a minute or more: said as it goes.
                std::fprintf(stderr, "run %d of %d:", run + 1, runs);
                for (std::size_t k = keys.size() - 2 * (std::size(kTyped) - 1); k < keys.size(); ++k) {
                    std::fprintf(stderr, " [%.1f ms, %d cells]", ms(keys[k].painted), keys[k].cellsPainted);
                }
                std::fprintf(stderr, "\n");
            }
            const double thumbnailsMade = median(collect(keys, [](const KeyTimes& k) { return static_cast<double>(k.thumbnailsAll); }));
            // The same queries answered without the window, on a connection of their own.
            std::vector<double> searches;
            std::vector<double> pages;
            std::string perQuery;  // per query: the first page, the whole answer
            {
                ArchiveDb reader = openArchiveForSearch(indexPath);
                std::vector<std::u16string> queries;
                const std::u16string word = fromWide(kTyped);
                for (std::size_t n = 1; n <= word.size(); ++n) queries.push_back(word.substr(0, n));
                for (std::size_t n = word.size(); n-- > 0;) queries.push_back(word.substr(0, n));
                std::vector<std::vector<double>> queryPages(queries.size()), querySearches(queries.size());
                for (int run = 0; run < runs; ++run) {
                    for (std::size_t i = 0; i < queries.size(); ++i) {
                        const std::u16string& q = queries[i];
                        searches.push_back(timeOnce([&] { searchArchive(reader, parseQuery(q), {}); }));
                        pages.push_back(timeOnce([&] { searchArchive(reader, parseQuery(q), {0, kFirstSearchPage}); }));
                        querySearches[i].push_back(searches.back());
                        queryPages[i].push_back(pages.back());
                    }
                }
                for (std::size_t i = 0; i < queries.size(); ++i) {
                    char part[96];
                    std::snprintf(part, sizeof part, "%s\"%s\": [%.2f, %.2f]", perQuery.empty() ? "" : ", ",
                                  toUtf8(queries[i]).c_str(), ms(median(queryPages[i])), ms(median(querySearches[i])));
                    perQuery += part;
                }
            }
            std::vector<double> paints;
            for (int run = 0; run < runs; ++run) {
                paints.push_back(timeOnce([&] {
                    RedrawWindow(shown, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                    GdiFlush();
                }));
            }
            // Does a new count cost by the count? Timed on the view shown,
            // from a first page's count up and back, then its own count again.
            // The same on the view hidden, and on the one shown with its redraw off.
            const HWND hidden = grid ? list : GetDlgItem(archive, kIdArchiveGrid);
            const int shownCount = ListView_GetItemCount(shown);
            const int hiddenCount = ListView_GetItemCount(hidden);
            std::string counts;
            auto timeCounts = [&](const char* name, HWND view, bool redrawOff) {
                for (int count : kItemCounts) {
                    std::vector<double> up, down;
                    for (int run = 0; run < runs; ++run) {
                        ListView_SetItemCountEx(view, kFirstSearchPage, LVSICF_NOSCROLL);
                        if (redrawOff) SendMessageW(view, WM_SETREDRAW, FALSE, 0);
                        up.push_back(timeOnce([&] { ListView_SetItemCountEx(view, count, LVSICF_NOSCROLL); }));
                        down.push_back(timeOnce([&] { ListView_SetItemCountEx(view, kFirstSearchPage, LVSICF_NOSCROLL); }));
                        if (redrawOff) SendMessageW(view, WM_SETREDRAW, TRUE, 0);
                    }
                    char part[128];
                    std::snprintf(part, sizeof part, "%s\"%s %d\": [%.3f, %.3f]", counts.empty() ? "" : ", ", name, count,
                                  ms(median(up)), ms(median(down)));
                    counts += part;
                }
            };
            timeCounts("shown", shown, false);
            timeCounts("shown, redraw off", shown, true);
            timeCounts("hidden", hidden, false);
            ListView_SetItemCountEx(shown, shownCount, LVSICF_NOSCROLL);
            ListView_SetItemCountEx(hidden, hiddenCount, LVSICF_NOSCROLL);
            settleAndPaint(shown);
            std::string rowsPerKey;
            for (int count : matched) rowsPerKey += (rowsPerKey.empty() ? "" : " ") + std::to_string(count);
            // Per key of the typed word (the first run's order), the medians over the runs.
            const std::size_t perRun = 2 * (std::size(kTyped) - 1);
            std::string perKey;
            for (std::size_t k = 0; k < perRun && keys.size() >= perRun; ++k) {
                std::vector<double> painted, total;
                for (std::size_t i = k; i < keys.size(); i += perRun) {
                    painted.push_back(keys[i].painted);
                    total.push_back(keys[i].total);
                }
                char part[96];
                std::snprintf(part, sizeof part, "%s[%.2f, %.2f]", perKey.empty() ? "" : ", ", ms(median(painted)), ms(median(total)));
                perKey += part;
            }
            const auto painted = collect(keys, [](const KeyTimes& k) { return k.painted; });
            const auto totals = collect(keys, [](const KeyTimes& k) { return k.total; });
            char extra[4096];
            std::snprintf(
                extra, sizeof extra,
                "\"images\": %zu, \"view\": \"%s\", \"making\": %s, \"thumbnails_per_key\": %.1f, \"cells_painted_per_key\": %.1f, "
                "\"keystroke_max_s\": %.6f, \"total_s\": %.6f, \"total_max_s\": %.6f, \"all_s\": %.6f, "
                "\"search_max_s\": %.6f, \"first_page_search_s\": %.6f, \"list_repaint_s\": %.6f, "
                "\"key_handled_ms\": %.3f, \"search_started_ms\": %.3f, \"page_posted_ms\": %.3f, \"page_taken_ms\": %.3f, \"page_handling_ms\": %.3f, \"page_handling_max_ms\": %.3f, "
                "\"paint_ms\": %.3f, \"paint_max_ms\": %.3f, \"thumbnail_handling_ms\": %.3f, \"thumbnail_deliveries\": %.1f, "
                "\"all_handling_ms\": %.3f, \"all_handling_max_ms\": %.3f, \"longest_message_ms\": %.3f, "
                "\"set_item_count_ms\": {%s}, \"per_key_ms\": [%s], \"per_query_ms\": {%s}, "
                "\"index_s\": %.6f, \"index_copied\": %s, \"rows_per_key\": \"%s\"",
                indexed, grid ? "grid" : "list", making ? "true" : "false", thumbnailsMade,
                median(collect(keys, [](const KeyTimes& k) { return static_cast<double>(k.cellsPainted); })), maxOf(painted), median(totals),
                maxOf(totals), median(collect(keys, [](const KeyTimes& k) { return k.all; })), maxOf(searches), median(pages),
                median(paints), ms(median(collect(keys, [](const KeyTimes& k) { return k.keyHandled; }))),
                ms(median(collect(keys, [](const KeyTimes& k) { return k.searchStarted; }))),
                ms(median(collect(keys, [](const KeyTimes& k) { return k.pagePosted; }))),
                ms(median(collect(keys, [](const KeyTimes& k) { return k.pageTaken; }))),
                ms(median(collect(keys, [](const KeyTimes& k) { return k.pageHandling; }))),
                ms(maxOf(collect(keys, [](const KeyTimes& k) { return k.pageHandling; }))),
                ms(median(collect(keys, [](const KeyTimes& k) { return k.paint; }))),
                ms(maxOf(collect(keys, [](const KeyTimes& k) { return k.paint; }))),
                ms(median(collect(keys, [](const KeyTimes& k) { return k.thumbnails; }))),
                median(collect(keys, [](const KeyTimes& k) { return static_cast<double>(k.thumbnailCount); })),
                ms(median(collect(keys, [](const KeyTimes& k) { return k.allHandling; }))),
                ms(maxOf(collect(keys, [](const KeyTimes& k) { return k.allHandling; }))),
                ms(maxOf(collect(keys, [](const KeyTimes& k) { return k.longest; }))), counts.c_str(), perKey.c_str(), perQuery.c_str(), indexSeconds,
                copied ? "true" : "false", rowsPerKey.c_str());
            printResult("keystroke in the query box to the first screen painted", median(painted),
                        "the same searches, whole answers, without the window", median(searches), runs, extra);
        }
    }
    bench::closeBenchWindow(started);
    removeTree(dir);
    return status;
}
