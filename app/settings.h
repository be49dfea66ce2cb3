// The view settings and the program's folders, made at start-up and handed to
// the main window's state, and their persistence in settings.ini (section
// "UI", private-profile functions only).
#pragma once

#include <windows.h>

#include <string>

namespace viewer {

struct UiSettings {
    bool paired = false;
    bool details = false;
    int detailTab = 1;                 // 0..3: key settings, extended info, wildcards, raw
    std::u16string source = u"generated";  // key of the chosen prompt source kind
};

struct ProgramPaths {
    std::u16string dataDir;       // %LOCALAPPDATA%\Tarnwick; nothing is created there at start
    std::u16string templatesDir;
    std::u16string favoritesDir;
    std::u16string settingsPath;
};

inline constexpr wchar_t kSettingsSection[] = L"UI";
inline constexpr char16_t kSettingsFileName[] = u"settings.ini";
inline constexpr char16_t kArchiveIndexFileName[] = u"archive.sqlite";
// GetPrivateProfileStringW buffer for "source": a kind key is short, and a
// hand-edited file must not be able to grow it.
inline constexpr DWORD kSourceBufferUnits = 32;
inline constexpr int kDetailTabMax = 3;
inline constexpr int kDefaultDetailTab = 1;
inline constexpr char kSettingsWriteFailedMessage[] = "表示設定を保存できません。";

// The folder that holds a path (everything before its last separator).
std::u16string parentFolder(const std::u16string& path);

// settings.ini sits beside a favorites folder given on the command line, so a
// portable library carries its settings; otherwise in the data folder.
std::u16string settingsPathFor(const std::u16string& dataDir, const std::u16string& favoritesDir,
                               bool favoritesDirFromOption);

// The archive's index lies beside settings.ini, so it moves with
// --favorites-dir as the settings do.
std::u16string archiveIndexPathFor(const std::u16string& settingsPath);

int readUiSettingInt(const std::u16string& settingsPath, const wchar_t* key, int defaultValue);
// Raises "表示設定を保存できません。" when the profile write fails.
void writeUiSetting(const std::u16string& settingsPath, const wchar_t* key, const std::u16string& text);

// Reads paired, details, detailTab and source, with their clamps.
UiSettings loadUiSettings(const std::u16string& settingsPath);
// Writes every key at close; the placement keys come from the main window.
void saveUiSettings(const std::u16string& settingsPath, const UiSettings& settings, HWND mainWindow);

}  // namespace viewer
