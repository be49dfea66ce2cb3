/*
 * Takes the process from its arguments to a shown window, through the message loop and on to an
 * exit code. A second start ends before COM, folders or settings are touched, once the running
 * window has been activated or has taken the path. Otherwise the folders are fixed first, because
 * the settings path derives from them, and both go into the setup handed to window placement.
 */
#include "app/startup.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <utility>

#include "app/command_line.h"
#include "app/main_paint.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/window_placement.h"
#include "app/settings.h"
#include "app/single_instance.h"
#include "archive_ui/archive_window.h"
#include "compare_ui/compare_window.h"
#include "core/win_text.h"
#include "core/window_class.h"
#include "core/windows_path.h"
#include "favorites_ui/registration_dialog.h"
#include "imaging/canvas_window.h"
#include "imaging/viewer_window.h"

namespace viewer {
namespace {

constexpr char16_t kDataFolderName[] = u"Tarnwick";

// Owns a string the shell allocated. Copying is deleted because two owners would free one pointer;
// CoTaskMemFree accepts null, so an unfilled one needs no check.
struct CoTaskString {
    PWSTR text = nullptr;
    CoTaskString() = default;
    CoTaskString(const CoTaskString&) = delete;
    CoTaskString& operator=(const CoTaskString&) = delete;
    ~CoTaskString() { CoTaskMemFree(text); }
};

// Empty when the local application data folder cannot be found, even if options name both other
// folders, since dataDir always hangs below it.
std::optional<ProgramPaths> fixFolders(const CommandLine& commandLine) {
    CoTaskString localAppData;
    // The shell requires the pointer to be freed even when this call fails; the destructor does so
    // on either path.
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &localAppData.text))) return std::nullopt;
    ProgramPaths paths;
    paths.dataDir = joinWindowsPath(fromWide(localAppData.text), kDataFolderName);
    paths.templatesDir =
        commandLine.templatesDir.empty() ? joinWindowsPath(paths.dataDir, u"templates") : commandLine.templatesDir;
    paths.favoritesDir =
        commandLine.favoritesDirFromOption ? commandLine.favoritesDir : joinWindowsPath(paths.dataDir, u"favorites");
    paths.settingsPath = settingsPathFor(paths.dataDir, paths.favoritesDir, commandLine.favoritesDirFromOption);
    return paths;
}

bool registerWindowClasses(HINSTANCE instance) {
    const WindowClassDef mainClass{kMainWindowClass, mainWindowProc, 0, IDC_ARROW, GetSysColorBrush(COLOR_BTNFACE)};
    // The canvas before the viewer, whose children include one.
    return registerWindowClass(instance, mainClass) && registerRegistrationClass(instance) &&
           registerCanvasClass(instance) && registerViewerClass(instance) && registerArchiveWindowClass(instance) &&
           registerCompareWindowClass(instance);
}

}  // namespace

StartOutcome startProgram(HINSTANCE instance, int showCmd, const std::vector<std::u16string>& args,
                          LoaderReaders readers) {
    // Must precede the creation of any window, as the process's awareness cannot be changed after
    // that.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const CommandLine commandLine = parseCommandLine(args);

    if (HWND running = findRunningInstance()) {
        if (commandLine.imagePath.empty()) {
            activateRunningInstance(running);
            return {nullptr, 0};
        }
        if (handOverToRunningInstance(running, commandLine.imagePath)) return {nullptr, 0};
        // No answer in time: this copy opens the image itself.
    }

    // Start-up goes on when COM refuses; each early return below leaves the
    // apartment again.
    ComApartment apartment(ApartmentKind::SingleThreaded);
    MainWindowSetup setup;
    if (std::optional<ProgramPaths> paths = fixFolders(commandLine)) {
        setup.paths = std::move(*paths);
    } else {
        return {nullptr, 1};
    }
    setup.settings = loadUiSettings(setup.paths.settingsPath);
    setup.readers = std::move(readers);

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&controls);
    createProgramBrushes();
    // A class that fails to register skips placement, so both failures end in exit code 1.
    HWND window = registerWindowClasses(instance) ? placeMainWindow(instance, showCmd, setup) : nullptr;
    if (!window) return {nullptr, 1};
    // Paints the window now rather than once the message loop runs, so it is drawn before the
    // image is opened.
    UpdateWindow(window);
    if (!commandLine.imagePath.empty()) openImageInWindow(window, commandLine.imagePath);
    // The move keeps COM initialised past this return.
    return {window, 0, std::move(apartment)};
}

void endProgram(StartOutcome& started) {
    started = StartOutcome{};
}

int runProgram(HINSTANCE instance, int showCmd) {
    StartOutcome started = startProgram(instance, showCmd, processArguments());
    // 0 after a hand-over or activation, 1 when the folders or the window failed.
    if (!started.mainWindow) return started.exitCode;
    runMessageLoop();
    endProgram(started);
    return 0;
}

}  // namespace viewer
