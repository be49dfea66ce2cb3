/*
 * Works out where settings.ini and the archive index lie, and moves the view settings and window
 * placement between memory and that file. Loading replaces missing keys with defaults and forces
 * the tab number into range. Saving creates the folder, writes the view settings, then the
 * placement taken from the live window. A failed key write throws, so the keys after it are not
 * written while those before it remain.
 */
#include "app/settings.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/window_placement_math.h"
#include "core/win_text.h"
#include "core/windows_path.h"

namespace viewer {
namespace {

// "C:\" and "\\" style roots keep their separator when a parent is taken.
std::size_t rootLength(const std::u16string& path) {
    if (path.size() >= 3 && path[1] == u':' && isPathSeparator(path[2])) return 3;
    return 0;
}

}  // namespace

// For "D:\lib\fav\" the trailing separator is dropped, cut stops at 7, just after "D:\lib\", and
// the result is "D:\lib". For "D:\lib" cut is 3, equal to the root length, so "D:\" comes back
// with its separator. A drive root is its own parent.
std::u16string parentFolder(const std::u16string& path) {
    std::size_t end = path.size();
    const std::size_t root = rootLength(path);
    // A folder given as "D:\lib\fav\" has the same parent as "D:\lib\fav".
    while (end > root && end > 1 && isPathSeparator(path[end - 1])) --end;
    std::size_t cut = end;
    while (cut > 0 && !isPathSeparator(path[cut - 1])) --cut;
    // A bare file name has no separator and so no parent; saveUiSettings relies on the empty
    // result to skip creating a folder.
    if (cut == 0) return {};
    if (cut <= root) return path.substr(0, root);
    return path.substr(0, cut - 1);
}

std::u16string settingsPathFor(const std::u16string& dataDir, const std::u16string& favoritesDir,
                               bool favoritesDirFromOption) {
    // The file goes beside the favorites folder, not into it: "D:\lib\fav" puts the settings in
    // "D:\lib".
    if (favoritesDirFromOption) return joinWindowsPath(parentFolder(favoritesDir), kSettingsFileName);
    return joinWindowsPath(dataDir, kSettingsFileName);
}

std::u16string archiveIndexPathFor(const std::u16string& settingsPath) {
    return joinWindowsPath(parentFolder(settingsPath), kArchiveIndexFileName);
}

int readUiSettingInt(const std::u16string& settingsPath, const wchar_t* key, int defaultValue) {
    // The profile parser reads a leading '-', so the UINT carries a signed value.
    return static_cast<int>(GetPrivateProfileIntW(kSettingsSection, key, defaultValue, wide(settingsPath)));
}

void writeUiSetting(const std::u16string& settingsPath, const wchar_t* key, const std::u16string& text) {
    if (!WritePrivateProfileStringW(kSettingsSection, key, wide(text), wide(settingsPath))) {
        throw std::runtime_error(kSettingsWriteFailedMessage);
    }
}

UiSettings loadUiSettings(const std::u16string& settingsPath) {
    UiSettings settings;
    settings.paired = readUiSettingInt(settingsPath, L"paired", 0) != 0;
    settings.details = readUiSettingInt(settingsPath, L"details", 0) != 0;
    // A hand-edited 7 becomes 3 and -2 becomes 0, so the tab number stays within 0 to
    // kDetailTabMax.
    settings.detailTab = std::clamp(readUiSettingInt(settingsPath, L"detailTab", kDefaultDetailTab), 0, kDetailTabMax);
    wchar_t buffer[kSourceBufferUnits] = {};
    const DWORD length = GetPrivateProfileStringW(kSettingsSection, L"source", L"generated", buffer, kSourceBufferUnits,
                                                  wide(settingsPath));
    // The API already cuts to size - 1; the explicit bound keeps that true
    // whatever the profile implementation reports.
    settings.source = fromWide(buffer, std::min<DWORD>(length, kSourceBufferUnits - 1));
    return settings;
}

namespace {

std::u16string decimal(long long value) {
    const std::wstring text = std::to_wstring(value);
    return fromWide(text.c_str(), text.size());
}

std::u16string flag(bool value) {
    return value ? u"1" : u"0";
}

}  // namespace

void saveUiSettings(const std::u16string& settingsPath, const UiSettings& settings, HWND mainWindow) {
    const std::filesystem::path folder(wide(parentFolder(settingsPath)));
    // The profile functions create a missing file but not a missing folder, so the folder has to
    // exist before the first write.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    const auto write = [&settingsPath](const wchar_t* key, const std::u16string& text) {
        writeUiSetting(settingsPath, key, text);
    };

    write(L"paired", flag(settings.paired));
    write(L"source", settings.source);
    write(L"details", flag(settings.details));
    write(L"detailTab", decimal(settings.detailTab));

    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    // The view settings are already written by now; without a placement the old placement keys
    // stay as they were.
    if (!GetWindowPlacement(mainWindow, &placement)) return;
    // A minimized window reports a minimized showCmd, so the flag is needed to tell that it would
    // come back maximized.
    const bool maximized =
        placement.showCmd == SW_SHOWMAXIMIZED || (placement.flags & WPF_RESTORETOMAXIMIZED) != 0;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    const bool haveMonitor = GetMonitorInfoW(MonitorFromWindow(mainWindow, MONITOR_DEFAULTTONEAREST), &monitor) != 0;
    // The normal rectangle is in workspace coordinates already.
    const SavedPlacement saved =
        placementToSave(placement.rcNormalPosition, maximized, MonitorArea{monitor.rcMonitor, monitor.rcWork});
    write(L"x", decimal(saved.x));
    write(L"y", decimal(saved.y));
    write(L"width", decimal(saved.width));
    write(L"height", decimal(saved.height));
    // The digits are the values of SW_SHOWMAXIMIZED and SW_SHOWNORMAL; a minimized state is not
    // saved as such.
    write(L"showCmd", saved.showCmd == SW_SHOWMAXIMIZED ? u"3" : u"1");
    // Marks the rectangle as usable for readSavedPlacement, which accepts exactly 1. It follows
    // the coordinates, so a first save that fails among them leaves no mark behind.
    write(L"placement", u"1");
    // With no monitor data the offsets would rest on zeroed rectangles, so the stored ones are
    // left alone.
    if (!haveMonitor) return;
    write(L"workOffsetX", decimal(saved.workOffsetX));
    write(L"workOffsetY", decimal(saved.workOffsetY));
}

}  // namespace viewer
