#include "app/startup.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include "app/command_line.h"
#include "app/main_paint.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/placement.h"
#include "app/settings.h"
#include "app/single_instance.h"
#include "core/win_text.h"
#include "favorites_ui/registration_dialog.h"
#include "imaging/canvas_window.h"
#include "imaging/viewer_window.h"
#include "core/windows_path.h"

namespace viewer {
namespace {

constexpr char16_t kDataFolderName[] = u"Tarnwick";

struct CoTaskString {
    PWSTR text = nullptr;
    CoTaskString() = default;
    CoTaskString(const CoTaskString&) = delete;
    CoTaskString& operator=(const CoTaskString&) = delete;
    ~CoTaskString() { CoTaskMemFree(text); }
};

bool fixFolders(const CommandLine& commandLine) {
    CoTaskString localAppData;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &localAppData.text))) return false;
    programPaths.dataDir = joinWindowsPath(fromWide(localAppData.text), kDataFolderName);
    programPaths.templatesDir =
        commandLine.templatesDir.empty() ? joinWindowsPath(programPaths.dataDir, u"templates") : commandLine.templatesDir;
    programPaths.favoritesDir = commandLine.favoritesDirFromOption ? commandLine.favoritesDir
                                                                   : joinWindowsPath(programPaths.dataDir, u"favorites");
    programPaths.settingsPath =
        settingsPathFor(programPaths.dataDir, programPaths.favoritesDir, commandLine.favoritesDirFromOption);
    return true;
}

void registerClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);  // a second registration in the same process fails harmlessly
}

void registerWindowClasses(HINSTANCE instance) {
    registerClass(instance, kMainWindowClass, mainWindowProc);
    registerRegistrationClass(instance);
    registerCanvasClass(instance);
    registerViewerClass(instance);
}

}  // namespace

StartOutcome startProgram(HINSTANCE instance, int showCmd, const std::vector<std::u16string>& args) {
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

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!fixFolders(commandLine)) {
        CoUninitialize();
        return {nullptr, 1};
    }
    loadUiSettings();

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES;
    InitCommonControlsEx(&controls);
    createProgramBrushes();
    registerWindowClasses(instance);

    HWND window = placeMainWindow(instance, showCmd);
    if (!window) {
        CoUninitialize();
        return {nullptr, 1};
    }
    UpdateWindow(window);
    if (!commandLine.imagePath.empty()) openImageInWindow(window, commandLine.imagePath);
    return {window, 0};
}

void endProgram() {
    CoUninitialize();
}

int runProgram(HINSTANCE instance, int showCmd) {
    const StartOutcome started = startProgram(instance, showCmd, processArguments());
    if (!started.mainWindow) return started.exitCode;
    runMessageLoop();
    endProgram();
    return 0;
}

}  // namespace viewer
