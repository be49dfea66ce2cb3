// The time from openImage to the handled WMU_LOAD_RESULT and the repaint it
// causes, in the real main window, against readImageMetadata + decodeImage
// called directly on the same file: what the window adds to reading.
// Usage (under Wine, with an X display): tarnwick-bench-open.exe RUNS IMAGE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/loader.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "core/window_messages.h"
#include "app/startup.h"
#include "bench/bench_window_win.h"
#include "bench/timing.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "imaging/decode_image.h"
#include "metadata/read_image_metadata.h"
#include "testing/files_win.h"

using namespace viewer;
using namespace viewer::bench;
using viewer::test::removeTree;

namespace {

// The process id in the name gives each running benchmark a folder of its own. The caller owns the
// folder: main deletes it with removeTree.
std::u16string tempFolder() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    const std::u16string path =
        joinWindowsPath(fromWide(base), u"tarnwick-bench-open-" + toWide(std::to_string(GetCurrentProcessId())));
    CreateDirectoryW(wide(path), nullptr);
    return path;
}

// Dispatches through the program's own loop until WMU_LOAD_RESULT has been
// handled, then makes every invalidated window of the main window paint now.
bool openAndWaitForPaint(const std::u16string& path) {
    openImageInWindow(mainWindowHandle(), path);
    MSG message;
    for (;;) {
        // GetMessageW returns 0 for WM_QUIT and -1 for an error; either ends the wait, so the
        // caller sees false instead of a loop that never finishes.
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
        const bool isResult = message.message == WMU_LOAD_RESULT;
        processLoopMessage(message);
        // Checked only after dispatch, so the handler's work is part of the measured time. A
        // result that leaves isLoading set does not end the wait.
        if (isResult && mainWindowStateOf(mainWindowHandle()) && !mainWindowStateOf(mainWindowHandle())->isLoading) break;
    }
    // Without RDW_INVALIDATE this paints only what the load itself invalidated, and RDW_UPDATENOW
    // makes the painting happen before the call returns.
    RedrawWindow(mainWindowHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // GDI may batch drawing calls per thread; flushing keeps that work inside the measured span.
    GdiFlush();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS IMAGE\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-3" all become one run.
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::u16string image = toWide(std::string_view(argv[2]));
    const std::u16string dir = tempFolder();
    const std::vector<std::u16string> args = {u"Tarnwick.exe", u"--favorites-dir", dir + u"\\fav", u"--templates-dir",
                                              dir + u"\\templates"};
    StartOutcome started = startProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL, args);
    if (!started.mainWindow) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    int status = 0;
    // This first open is untimed and must yield both a preview and metadata without errors. A
    // false return short-circuits before the window state is dereferenced.
    if (!openAndWaitForPaint(image) || !mainWindowStateOf(mainWindowHandle())->metadataError.empty() ||
        !mainWindowStateOf(mainWindowHandle())->imageError.empty() || !mainWindowStateOf(mainWindowHandle())->currentPreview ||
        !mainWindowStateOf(mainWindowHandle())->currentMetadata.info) {
        // The state may be null here, when the wait ended early, hence the fallback to empty
        // strings.
        std::fprintf(stderr, "the image did not open cleanly: %s / %s\n",
                     toUtf8(mainWindowStateOf(mainWindowHandle()) ? mainWindowStateOf(mainWindowHandle())->metadataError : u"").c_str(),
                     toUtf8(mainWindowStateOf(mainWindowHandle()) ? mainWindowStateOf(mainWindowHandle())->imageError : u"").c_str());
        status = 1;
    } else {
        const auto [reference, subject] = alternate(
            runs,
            [&] {
                ImageSize stored;
                const ImageMetadata meta = readImageMetadata(image);
                const WebpImage preview = decodeImage(image, kPreviewMaxDimension, &stored);
                // An empty result would make the reference time meaningless, so the run stops.
                if (meta.texts.empty() || preview.pixels.empty()) std::abort();
            },
            [&] {
                if (!openAndWaitForPaint(image)) std::abort();
            });
        printResult("openImage to painted result", subject, "readImageMetadata + decodeImage", reference, runs);
    }
    // Both outcomes of the check reach this point. The window goes first because its favorites and
    // templates paths lie inside the folder deleted next.
    closeBenchWindow(started);
    removeTree(dir);
    return status;
}
