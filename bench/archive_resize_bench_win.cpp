// The archive window of the real main window resized with every image of a
// large index among its results: one SetWindowPos to the window drawn again,
// list shown and grid shown. Beside it, in the same run, the same resizes with
// a query that matches a handful of images, so that what grows with the
// results stands apart from what a resize always costs.
// Usage (under Wine, with an X display): tarnwick-bench-archive-resize.exe RUNS INDEX
// INDEX is a kept index (tarnwick-info.exe --index --db INDEX FOLDER), copied
// to where the window looks for it; its images need not exist.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/settings.h"
#include "app/startup.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "archive_ui/thumbnail_grid.h"
#include "bench/bench_window_win.h"
#include "bench/timing.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "testing/files_win.h"

using namespace viewer;
using namespace viewer::bench;
using viewer::test::removeTree;

namespace {

// A query that a few hundred images of the benchmark tree answer.
constexpr wchar_t kFewQuery[] = L"猫耳 花火";

void pumpUntil(bool (*done)()) {
    MSG message;
    while (!done()) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) processLoopMessage(message);
        else MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

bool searchEnded() { return archiveSearchProgress().all; }

void query(HWND archive, const wchar_t* text) {
    SetWindowTextW(GetDlgItem(archive, kIdArchiveQuery), text);
    pumpUntil(searchEnded);
    settleAndPaint(archive);
}

// Resizes between two sizes, each to the window painted again and its queue empty.
std::vector<double> resizes(HWND archive, int runs) {
    static bool wide = false;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        wide = !wide;
        times.push_back(timeOnce([&] {
            SetWindowPos(archive, nullptr, 0, 0, wide ? 1180 : 960, wide ? 860 : 720, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            settleAndPaint(archive);
        }));
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarnwick-bench-archive-resize.exe RUNS INDEX\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::u16string kept = toWide(argv[2]);
    wchar_t temp[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, temp)) return 1;
    const std::u16string dir =
        joinWindowsPath(fromWide(temp), u"tarnwick-bench-resize-" + toWide(std::to_string(GetCurrentProcessId())));
    CreateDirectoryW(wide(dir), nullptr);
    CreateDirectoryW(wide(joinWindowsPath(dir, u"fav")), nullptr);
    const std::vector<std::u16string> args = {u"Tarnwick.exe", u"--favorites-dir", joinWindowsPath(dir, u"fav"), u"--templates-dir",
                                              joinWindowsPath(dir, u"templates")};
    StartOutcome started = startProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL, args);
    if (!started.mainWindow) {
        std::fprintf(stderr, "the main window did not start (exit code %d)\n", started.exitCode);
        removeTree(dir);
        return 1;
    }
    HWND main = mainWindowHandle();
    MainWindowState& state = *mainWindowStateOf(main);
    const std::u16string indexPath = joinWindowsPath(parentFolder(state.paths.settingsPath), u"archive.sqlite");
    int status = 0;
    if (!CopyFileW(wide(kept), wide(indexPath), FALSE)) {
        std::fprintf(stderr, "cannot copy %s (error %lu)\n", argv[2], GetLastError());
        status = 1;
    }
    if (status == 0) {
        SendMessageW(main, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
        const HWND archive = openArchiveWindow();
        const HWND list = archive ? GetDlgItem(archive, kIdArchiveResults) : nullptr;
        if (list) pumpUntil(searchEnded);
        const int all = list ? ListView_GetItemCount(list) : 0;
        if (all <= 0) {
            std::fprintf(stderr, "the archive window lists no images\n");
            status = 1;
        } else {
            double sub[2] = {};
            double ref[2] = {};
            double subMax[2] = {};
            int few = 0;
            for (int view = 0; view < 2; ++view) {
                // 0: the grid (the default view), 1: the list.
                SendMessageW(GetDlgItem(archive, view == 0 ? kIdArchiveThumbnailView : kIdArchiveListView), BM_CLICK, 0, 0);
                query(archive, L"");
                resizes(archive, 1);  // a first resize of each view is not its usual one
                const std::vector<double> many = resizes(archive, runs);
                query(archive, kFewQuery);
                few = ListView_GetItemCount(list);
                resizes(archive, 1);
                const std::vector<double> handful = resizes(archive, runs);
                sub[view] = median(many);
                ref[view] = median(handful);
                subMax[view] = *std::max_element(many.begin(), many.end());
            }
            char extra[512];
            std::snprintf(extra, sizeof extra,
                          "\"images\": %d, \"few\": %d, \"grid_s\": %.6f, \"grid_max_s\": %.6f, \"grid_few_s\": %.6f, "
                          "\"list_s\": %.6f, \"list_max_s\": %.6f, \"list_few_s\": %.6f",
                          all, few, sub[0], subMax[0], ref[0], sub[1], subMax[1], ref[1]);
            printResult("a resize of the archive window with every image listed, grid", sub[0],
                        "the same resize with a few images listed, grid", ref[0], runs, extra);
        }
    }
    closeBenchWindow(started);
    removeTree(dir);
    return status;
}
