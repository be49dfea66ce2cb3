/*
 * Opens the main window at its remembered rectangle or at a first-run size. The saved numbers
 * become a screen rectangle, which picks the nearest monitor and is tested against that monitor's
 * work area. The window is then created hidden at a provisional size, because the minimum size can
 * be checked only once the window has a DPI. After that check one of two helpers gives it its
 * final rectangle and shows it.
 */
#include "app/placement.h"

#include <algorithm>

#include "core/dpi.h"
#include "app/main_state.h"
#include "app/settings.h"
#include "app/single_instance.h"

namespace viewer {
namespace {

MONITORINFO monitorInfo(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    return info;
}

MONITORINFO primaryMonitor() {
    return monitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

void restoreSavedPlacement(HWND window, const RECT& screen, const MONITORINFO& monitor, const SavedPlacement& saved,
                           int processShowCmd) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    // SetWindowPlacement takes workspace coordinates of the chosen monitor.
    placement.rcNormalPosition = screen;
    // Moves the rectangle from screen to workspace coordinates. With a 40-pixel bar on the
    // monitor's left edge, rcMonitor.left - rcWork.left is -40, so screen x 140 becomes 100.
    OffsetRect(&placement.rcNormalPosition, monitor.rcMonitor.left - monitor.rcWork.left,
               monitor.rcMonitor.top - monitor.rcWork.top);
    UINT show = SW_SHOWNORMAL;
    // A process started hidden stays hidden, even if the window was last closed maximized.
    if (processShowCmd == SW_HIDE) {
        show = SW_HIDE;
    } else if (saved.showCmd == SW_SHOWMAXIMIZED) {
        show = SW_SHOWMAXIMIZED;
    }
    placement.showCmd = show;
    SetWindowPlacement(window, &placement);
    // A saved maximized state overrides the start command; otherwise that command decides, so a
    // minimized start is kept.
    ShowWindow(window, show == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : processShowCmd);
}

void placeFirstRun(HWND window, RECT work, int processShowCmd) {
    int dpi = static_cast<int>(GetDpiForWindow(window));
    // A work area away from the origin belongs to another monitor or to a primary with a bar on
    // its left or top edge. Both cases take the primary's work area, and the window moves there
    // before it is sized.
    if (work.left != 0 || work.top != 0) {
        work = primaryMonitor().rcWork;
        SetWindowPos(window, nullptr, work.left + kWorkAreaMargin, work.top + kWorkAreaMargin, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The move may have taken the window to a monitor with another scale.
        dpi = static_cast<int>(GetDpiForWindow(window));
    }
    const int minW = scaled(kMinWindowWidth, dpi);
    const int minH = scaled(kMinWindowHeight, dpi);
    // At 96 DPI a work area 1280 wide gives min(1260, 1100) = 1100, and one 1000 wide gives 980.
    // The minimum is applied last, so on a very small screen the window may reach past the work
    // area.
    const int width = std::max(minW, std::min<int>(work.right - work.left - kWorkAreaMargin, scaled(kFirstRunMaxWidth, dpi)));
    const int height =
        std::max(minH, std::min<int>(work.bottom - work.top - kWorkAreaMargin, scaled(kFirstRunMaxHeight, dpi)));
    SetWindowPos(window, nullptr, work.left + kWorkAreaMargin, work.top + kWorkAreaMargin, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, processShowCmd);
}

}  // namespace

SavedPlacement readSavedPlacement() {
    SavedPlacement saved;
    saved.enabled = readUiSettingInt(L"placement", 0) == 1;
    // The clamps keep the sums in savedScreenRect far from integer overflow: at most 1,000,000 +
    // 32768 + 32768. Width and height stay raw so that isSavedPlacementCandidate can reject a
    // value such as 40000, which a clamp here would turn into an acceptable 32768.
    saved.x = std::clamp(readUiSettingInt(L"x", 0), -kMaxSavedCoordinate, kMaxSavedCoordinate);
    saved.y = std::clamp(readUiSettingInt(L"y", 0), -kMaxSavedCoordinate, kMaxSavedCoordinate);
    saved.width = readUiSettingInt(L"width", 0);
    saved.height = readUiSettingInt(L"height", 0);
    saved.showCmd = readUiSettingInt(L"showCmd", 1);
    saved.workOffsetX = std::clamp(readUiSettingInt(L"workOffsetX", 0), -kMaxWorkOffset, kMaxWorkOffset);
    saved.workOffsetY = std::clamp(readUiSettingInt(L"workOffsetY", 0), -kMaxWorkOffset, kMaxWorkOffset);
    return saved;
}

RECT savedScreenRect(const SavedPlacement& saved) {
    RECT rect{saved.x, saved.y, saved.x + std::clamp(saved.width, 0, kMaxSavedExtent),
              saved.y + std::clamp(saved.height, 0, kMaxSavedExtent)};
    // Adding the saved work offset undoes the workspace shift: x 100 with width 800 and offset 40
    // spans 140 to 940 on screen.
    OffsetRect(&rect, saved.workOffsetX, saved.workOffsetY);
    return rect;
}

// The rectangle must lie wholly inside the work area; one pixel outside on any side rejects it.
bool isSavedPlacementCandidate(const SavedPlacement& saved, const RECT& screen, const RECT& work) {
    return saved.enabled && saved.width >= 1 && saved.width <= kMaxSavedExtent && saved.height >= 1 &&
           saved.height <= kMaxSavedExtent && screen.left >= work.left && screen.top >= work.top &&
           screen.right <= work.right && screen.bottom <= work.bottom;
}

HWND placeMainWindow(HINSTANCE instance, int processShowCmd) {
    const SavedPlacement saved = readSavedPlacement();
    const RECT screen = savedScreenRect(saved);
    MONITORINFO monitor = monitorInfo(MonitorFromRect(&screen, MONITOR_DEFAULTTONEAREST));
    const bool candidate = isSavedPlacementCandidate(saved, screen, monitor.rcWork);
    if (!candidate) monitor = primaryMonitor();
    const RECT work = monitor.rcWork;

    // Without WS_VISIBLE nothing appears until a helper calls ShowWindow. Creating the window
    // inside the chosen work area lets the DPI read below come from where it will open.
    HWND window = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, WS_OVERLAPPEDWINDOW,
                                  work.left + kWorkAreaMargin, work.top + kWorkAreaMargin, kMinWindowWidth,
                                  kMinWindowHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;

    const int dpi = static_cast<int>(GetDpiForWindow(window));
    // Saved sizes are physical pixels, so they are compared with the minimum scaled to the present
    // DPI; a size that was large enough at a lower scale can fail here and get the first-run size.
    if (candidate && saved.width >= scaled(kMinWindowWidth, dpi) && saved.height >= scaled(kMinWindowHeight, dpi)) {
        restoreSavedPlacement(window, screen, monitor, saved, processShowCmd);
    } else {
        placeFirstRun(window, work, processShowCmd);
    }
    return window;
}

}  // namespace viewer
