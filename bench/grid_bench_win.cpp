// The archive window's grid and its thumbnails under Wine.
//
//   tarnwick-bench-grid.exe window RUNS FOLDER
//     the real main window over an index of FOLDER (the archive's tree) whose
//     thumbnails are all cached: command 405 to the last cell of the first
//     screen painted with its picture, beside the window's own creation (the
//     same command to the window shown, its cells still frames); one PageDown
//     to the next screen painted; the working set's growth from the first
//     screen to the end of a scroll through 10,000 cells.
//   tarnwick-bench-grid.exe make RUNS
//     without a window: the 40 cells of a first screen of 1024 x 1536 PNGs made
//     on all workers, beside decoding the same files at full size on as many
//     threads; and the cache's size over 1,000 such pictures.
//
// The pictures are bench/synthetic_files.h's (gradients with a few bits of
// noise, about 2 MB per 1024 x 1536 PNG), each seed a picture of its own.
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/control_ids.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/startup.h"
#include "archive/archive_db.h"
#include "archive/indexer.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "archive_ui/thumbnail_grid.h"
#include "bench/bench_window_win.h"
#include "bench/synthetic_files.h"
#include "bench/timing.h"
#include "core/com_apartment.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "imaging/decode_image.h"
#include "testing/files_win.h"
#include "testing/fixture_writers.h"
#include "thumbnails/make_thumbnail.h"
#include "thumbnails/thumbnail_cache.h"
#include "thumbnails/thumbnail_cache_path.h"
#include "thumbnails/thumbnail_codec.h"
#include "thumbnails/thumbnail_pool.h"

using namespace viewer;
using namespace viewer::bench;
using viewer::test::removeTree;

namespace {

constexpr std::uint32_t kWidth = 1024;
constexpr std::uint32_t kHeight = 1536;
constexpr int kFirstScreenCells = 40;
constexpr int kSizeSamples = 1000;
constexpr int kScrollCells = 10'000;

Bytes picturePng(std::uint64_t seed) {
    using namespace fixtures;
    return concat({pngSignature(), pngIhdr(kWidth, kHeight, 8, 2),
                   idatChunks(zlibCompress(pictureScanlines(kWidth, kHeight, seed), 6), 1 << 16), pngIend()});
}

unsigned workers() { return std::min<unsigned>(kMaxThumbnailWorkers, std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS))); }

std::u16string tempFolder(const char* name) {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::u16string dir = joinWindowsPath(fromWide(temp), toWide(std::string(name) + std::to_string(GetCurrentProcessId())));
    CreateDirectoryW(wide(dir), nullptr);
    return dir;
}

void indexFolder(const std::string& indexPath, const std::string& folder) {
    ArchiveDb db = openArchiveForIndex(indexPath, nullptr);
    const std::string paths[] = {folder};
    IndexOptions options;
    options.threads = std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    options.onReaderThread = [](const std::function<void()>& body) {
        const ComApartment com(ApartmentKind::Multithreaded);
        body();
    };
    indexArchive(db, paths, options);
}

double workingSetMiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.WorkingSetSize / (1024.0 * 1024.0);
}

// ---- make: uncached cells and the cache's size ----

int runMake(int runs) {
    const std::u16string dir = tempFolder("tarnwick-bench-grid-make-");
    const std::u16string pictures = joinWindowsPath(dir, u"pictures");
    CreateDirectoryW(wide(pictures), nullptr);
    std::vector<std::u16string> files;
    for (int i = 0; i < kFirstScreenCells; ++i) {
        files.push_back(joinWindowsPath(pictures, toWide("picture" + std::to_string(i) + ".png")));
        const Bytes png = picturePng(static_cast<std::uint64_t>(i) + 1);
        test::writeWholeFile(files.back(), std::string(png.begin(), png.end()));
    }
    const std::string indexPath = toWtf8(joinWindowsPath(dir, u"archive.sqlite"));
    indexFolder(indexPath, toWtf8(pictures));
    std::vector<ThumbnailJob> jobs;
    {
        ArchiveDb db = openArchiveForSearch(indexPath);
        for (const std::u16string& file : files) {
            const auto stamp = storedAt(db, toWtf8(file));
            if (!stamp) {
                std::fprintf(stderr, "not indexed: %s\n", toUtf8(file).c_str());
                return 1;
            }
            jobs.push_back({stamp->id, stamp->mtime, stamp->path, 160});
        }
    }
    const unsigned threads = workers();
    const std::string cachePath = thumbnailCachePath(indexPath);
    // The pool and its cache are made before the cells are wanted, as the
    // window makes them when it opens; the cells are timed from the wish on.
    auto uncachedScreen = [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) DeleteFileW(wide(toWide(cachePath + suffix)));
        std::mutex mutex;
        std::condition_variable done;
        int made = 0;
        ThumbnailPoolSetup setup{indexPath, openThumbnailCache(cachePath, nullptr), threads,
                                 [](const std::function<void()>& body) {
                                     SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
                                     const ComApartment com(ApartmentKind::Multithreaded);
                                     body();
                                 },
                                 [&](std::unique_ptr<MadeThumbnail>) {
                                     std::lock_guard lock(mutex);
                                     ++made;
                                     done.notify_all();
                                 }};
        ThumbnailPool pool(std::move(setup));
        Sleep(100);  // the workers open the index
        return timeOnce([&] {
            pool.want(jobs);
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return made == kFirstScreenCells; });
        });
    };
    // At the workers' priority, so that a busy machine slows both alike.
    auto fullDecodes = [&] {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
                const ComApartment com(ApartmentKind::Multithreaded);
                for (std::size_t i; (i = next++) < files.size();) decodeImage(files[i], 0);
            });
        }
        for (std::thread& t : pool) t.join();
    };
    fullDecodes();
    uncachedScreen();
    std::vector<double> references, subjects;
    for (int run = 0; run < runs; ++run) {
        references.push_back(timeOnce(fullDecodes));
        subjects.push_back(uncachedScreen());
    }
    const double reference = median(references);
    const double subject = median(subjects);
    char extra[128];
    std::snprintf(extra, sizeof extra, "\"figure\": \"uncached\", \"threads\": %u, \"cells\": %d", threads, kFirstScreenCells);
    printResult("40 cells made on all workers", subject, "the same files decoded at full size", reference, runs, extra);

    // The cache's size: 1,000 pictures made and stored as the grid stores them.
    const std::string sizeCache = toWtf8(joinWindowsPath(dir, u"size-thumbnails.sqlite"));
    {
        auto cache = openThumbnailCache(sizeCache, nullptr);
        std::atomic<int> next{0};
        std::atomic<std::uint64_t> blobBytes{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                const ComApartment com(ApartmentKind::Multithreaded);
                DecodeBudget budget;
                for (int i; (i = next++) < kSizeSamples;) {
                    const Bytes png = picturePng(static_cast<std::uint64_t>(i) + 1000);
                    const std::string webp = encodeThumbnail(makeThumbnail(png, budget));
                    blobBytes += webp.size();
                    storeThumbnail(*cache, {"C:\\pictures\\" + std::to_string(i) + ".png", static_cast<std::int64_t>(png.size()), i}, webp);
                }
            });
        }
        for (std::thread& t : pool) t.join();
        execute(cache->db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
        std::error_code ignored;
        std::uintmax_t fileBytes = std::filesystem::file_size(std::filesystem::u8path(sizeCache), ignored);
        const std::uintmax_t walBytes = std::filesystem::file_size(std::filesystem::u8path(sizeCache + "-wal"), ignored);
        if (walBytes != static_cast<std::uintmax_t>(-1)) fileBytes += walBytes;
        std::snprintf(extra, sizeof extra, "\"figure\": \"size\", \"images\": %d, \"blob_bytes\": %llu", kSizeSamples,
                      static_cast<unsigned long long>(blobBytes.load()));
        printResult("cache file bytes per image", static_cast<double>(fileBytes) / kSizeSamples, "thumbnail bytes per image",
                    static_cast<double>(blobBytes.load()) / kSizeSamples, 1, extra);
    }
    removeTree(dir);
    return 0;
}

// ---- window: cached opening, PageDown, the working set ----

// What the paint hook saw: the cells painted as frames that have not been
// painted with their picture since.
struct PaintWatch {
    std::set<int> waiting;
    int painted = 0;
    void reset() {
        waiting.clear();
        painted = 0;
    }
    void saw(int index, bool complete) {
        ++painted;
        if (complete) waiting.erase(index);
        else waiting.insert(index);
    }
    bool settled() const { return painted > 0 && waiting.empty(); }
};

bool pumpUntil(const std::function<bool()>& done, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    MSG message;
    while (!done()) {
        if (secondsSince(start) > seconds) return false;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) processLoopMessage(message);
        else MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

void pumpFor(double seconds) { pumpUntil([] { return false; }, seconds); }

int runWindow(int runs, const std::string& folder) {
    const std::u16string dir = tempFolder("tarnwick-bench-grid-window-");
    const std::vector<std::u16string> args = {u"Tarnwick.exe", u"--favorites-dir", joinWindowsPath(dir, u"fav"), u"--templates-dir",
                                              joinWindowsPath(dir, u"templates")};
    CreateDirectoryW(wide(joinWindowsPath(dir, u"fav")), nullptr);
    StartOutcome started = startProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL, args);
    if (!started.mainWindow) return 1;
    HWND main = mainWindowHandle();
    MainWindowState& state = *mainWindowStateOf(main);
    const std::string indexPath = toWtf8(joinWindowsPath(parentFolder(state.paths.settingsPath), u"archive.sqlite"));
    int status = 0;
    try {
        indexFolder(indexPath, folder);
        // Every image's thumbnail in the cache: one real picture's, stored
        // under each image's path, size and time as the grid would store it.
        DecodeBudget budget;
        const ComApartment com(ApartmentKind::SingleThreaded);
        const std::string webp = encodeThumbnail(makeThumbnail(picturePng(7), budget));
        auto cache = openThumbnailCache(thumbnailCachePath(indexPath), nullptr);
        Statement(cache->db.get(), "ATTACH DATABASE ?1 AS idx").bindText(1, indexPath).run();
        Statement(cache->db.get(), "INSERT OR REPLACE INTO thumbnail(path, size, mtime, picture) SELECT path, size, mtime, ?1 FROM idx.image")
            .bindBlob(1, webp)
            .run();
        execute(cache->db.get(), "DETACH DATABASE idx");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot prepare the index: %s\n", e.what());
        status = 1;
    }
    PaintWatch watch;
    setGridPaintHook([&](int index, bool complete) { watch.saw(index, complete); });
    std::vector<double> opens, creations, pageDowns;
    double growth = 0, firstSet = 0, lastSet = 0;
    int images = 0;
    for (int run = 0; run < runs + 1 && status == 0; ++run) {
        watch.reset();
        const auto start = std::chrono::steady_clock::now();
        SendMessageW(main, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
        const double created = secondsSince(start);
        const HWND archive = openArchiveWindow();
        const HWND grid = archive ? GetDlgItem(archive, kIdArchiveGrid) : nullptr;
        if (!grid || !pumpUntil([&] { return watch.settled(); }, 30)) {
            std::fprintf(stderr, "the grid did not paint its first screen\n");
            status = 1;
            break;
        }
        const double opened = secondsSince(start);
        images = ListView_GetItemCount(grid);
        SetFocus(grid);
        pumpFor(0.5);  // the next screens are made meanwhile
        watch.reset();
        const double pageDown = timeOnce([&] {
            PostMessageW(grid, WM_KEYDOWN, VK_NEXT, 1);
            PostMessageW(grid, WM_KEYUP, VK_NEXT, static_cast<LPARAM>(0xC0000001));
            pumpUntil([&] { return watch.settled(); }, 30);
        });
        if (run > 0) {  // the first opening warms the files' pages
            opens.push_back(opened);
            creations.push_back(created);
            pageDowns.push_back(pageDown);
        }
        if (run == runs) {
            // Down through 10,000 cells a screen at a time, each painted.
            pumpFor(0.5);
            firstSet = workingSetMiB();
            while (ListView_GetNextItem(grid, -1, LVNI_FOCUSED) < kScrollCells && status == 0) {
                watch.reset();
                PostMessageW(grid, WM_KEYDOWN, VK_NEXT, 1);
                PostMessageW(grid, WM_KEYUP, VK_NEXT, static_cast<LPARAM>(0xC0000001));
                if (!pumpUntil([&] { return watch.settled(); }, 30)) status = 1;
            }
            lastSet = workingSetMiB();
            growth = lastSet - firstSet;
        }
        SendMessageW(archive, WM_CLOSE, 0, 0);
        pumpFor(0.1);
    }
    setGridPaintHook(nullptr);
    if (status == 0) {
        char extra[256];
        std::snprintf(extra, sizeof extra, "\"figure\": \"open\", \"images\": %d, \"beyond_s\": %.6f", images,
                      median(opens) - median(creations));
        printResult("command 405 to the first screen painted with its pictures", median(opens),
                    "command 405 to the window shown, cells still frames", median(creations), runs, extra);
        std::snprintf(extra, sizeof extra, "\"figure\": \"pagedown\", \"images\": %d", images);
        printResult("one PageDown to the next screen painted", median(pageDowns), "-", 0, runs, extra);
        std::snprintf(extra, sizeof extra, "\"figure\": \"working-set\", \"first_mib\": %.1f, \"last_mib\": %.1f", firstSet, lastSet);
        printResult("working set growth, first screen to 10,000 cells scrolled (MiB)", growth, "-", 0, 1, extra);
    }
    closeBenchWindow(started);
    removeTree(dir);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    if (mode == "make") return runMake(runs);
    if (mode == "window" && argc > 3) return runWindow(runs, toWtf8(toWide(argv[3])));
    std::fprintf(stderr, "usage: tarnwick-bench-grid.exe make RUNS | window RUNS FOLDER\n");
    return 2;
}
