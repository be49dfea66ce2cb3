/*
 * Reads the remembered placement, lets choosePlacement pick a monitor, creates the window there at
 * a small size and only then sizes and shows it. The window has to exist first because its scale
 * comes from GetDpiForWindow, and the minimum size depends on that scale. From there one of two
 * paths runs: the saved rectangle through SetWindowPlacement, or a first-run size through
 * SetWindowPos.
 */
#include "app/window_placement.h"

#include <algorithm>

#include "core/dpi.h"
#include "app/main_state.h"
#include "app/window_placement_math.h"
#include "app/settings.h"
#include "app/single_instance.h"

namespace viewer {
namespace {

MonitorArea monitorArea(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    return {info.rcMonitor, info.rcWork};
}

MonitorArea primaryMonitor() {
    return monitorArea(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

const MonitorLookup& systemMonitors() {
    static const MonitorLookup lookup{
        [](const RECT& rect) { return monitorArea(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST)); },
        [] { return primaryMonitor(); },
    };
    return lookup;
}

// A hidden start beats a saved maximized state, and saved maximized beats any other start command.
// For other saved states the window gets a normal placement and is then shown with the process's
// own command.
void restoreSavedPlacement(HWND window, const PlacementChoice& choice, const SavedPlacement& saved,
                           int processShowCmd) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    // SetWindowPlacement takes workspace coordinates of the chosen monitor.
    placement.rcNormalPosition = choice.normalWorkspace;
    UINT show = SW_SHOWNORMAL;
    if (processShowCmd == SW_HIDE) {
        show = SW_HIDE;
    } else if (saved.showCmd == SW_SHOWMAXIMIZED) {
        show = SW_SHOWMAXIMIZED;
    }
    placement.showCmd = show;
    SetWindowPlacement(window, &placement);
    ShowWindow(window, show == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : processShowCmd);
}

void placeFirstRun(HWND window, RECT work, int processShowCmd) {
    int dpi = static_cast<int>(GetDpiForWindow(window));
    // `work` need not be the primary's: a saved rectangle may fit another monitor yet be under the
    // minimum size at its scale. A work area that does not start at 0,0 is therefore replaced by
    // the primary's, and the window is moved there before it is sized.
    if (work.left != 0 || work.top != 0) {
        work = primaryMonitor().work;
        SetWindowPos(window, nullptr, work.left + kWorkAreaMargin, work.top + kWorkAreaMargin, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The move may have taken the window to a monitor with another scale.
        dpi = static_cast<int>(GetDpiForWindow(window));
    }
    const int minW = scaled(kMinWindowWidth, dpi);
    const int minH = scaled(kMinWindowHeight, dpi);
    // At 96 dpi a 1920 x 800 work area gives min(1900, 1100) = 1100 by min(780, 840) = 780 before
    // the minimum is applied; from the top margin of 20 that height ends exactly at the lower
    // edge. The minimum wins even where the work area is smaller.
    const int width = std::max(minW, std::min<int>(work.right - work.left - kWorkAreaMargin, scaled(kFirstRunMaxWidth, dpi)));
    const int height =
        std::max(minH, std::min<int>(work.bottom - work.top - kWorkAreaMargin, scaled(kFirstRunMaxHeight, dpi)));
    SetWindowPos(window, nullptr, work.left + kWorkAreaMargin, work.top + kWorkAreaMargin, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, processShowCmd);
}

}  // namespace

SavedPlacement readSavedPlacement(const std::u16string& settingsPath) {
    const auto read = [&settingsPath](const wchar_t* key, int defaultValue) {
        return readUiSettingInt(settingsPath, key, defaultValue);
    };
    SavedPlacement saved;
    saved.enabled = read(L"placement", 0) == 1;
    saved.x = std::clamp(read(L"x", 0), -kMaxSavedCoordinate, kMaxSavedCoordinate);
    saved.y = std::clamp(read(L"y", 0), -kMaxSavedCoordinate, kMaxSavedCoordinate);
    // Width and height stay as read, so that a bad size fails the candidate test instead of being
    // bent into a valid one.
    saved.width = read(L"width", 0);
    saved.height = read(L"height", 0);
    saved.showCmd = read(L"showCmd", 1);
    saved.workOffsetX = std::clamp(read(L"workOffsetX", 0), -kMaxWorkOffset, kMaxWorkOffset);
    saved.workOffsetY = std::clamp(read(L"workOffsetY", 0), -kMaxWorkOffset, kMaxWorkOffset);
    return saved;
}

HWND placeMainWindow(HINSTANCE instance, int processShowCmd, const MainWindowSetup& setup) {
    const SavedPlacement saved = readSavedPlacement(setup.paths.settingsPath);
    const PlacementChoice choice = choosePlacement(saved, systemMonitors());
    const RECT work = choice.monitor.work;

    HWND window = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, WS_OVERLAPPEDWINDOW,
                                  work.left + kWorkAreaMargin, work.top + kWorkAreaMargin, kMinWindowWidth,
                                  kMinWindowHeight, nullptr, nullptr, instance, const_cast<MainWindowSetup*>(&setup));
    if (!window) return nullptr;

    const int dpi = static_cast<int>(GetDpiForWindow(window));
    if (choice.candidate && saved.width >= scaled(kMinWindowWidth, dpi) && saved.height >= scaled(kMinWindowHeight, dpi)) {
        restoreSavedPlacement(window, choice, saved, processShowCmd);
    } else {
        placeFirstRun(window, work, processShowCmd);
    }
    return window;
}

}  // namespace viewer
