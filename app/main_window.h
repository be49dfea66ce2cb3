// The main window: its state, its procedure and the operations other windows
// and the loader call on it. Everything here runs on the UI thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/gdi_handles.h"
#include "imaging/webp_image.h"
#include "metadata/image_metadata.h"
#include "metadata/prompt_sources.h"

namespace viewer {

enum class Page { Both = -1, Info = 0, Favorites = 1 };

// One coloured header band above a text box, rebuilt by every layout pass.
struct TextCard {
    RECT rect{};           // client pixels
    COLORREF accent = 0;
    int buttonId = 0;      // the card's copy button; its flash turns the strip green
};

struct MainWindowState {
    HWND window = nullptr;
    int windowDpi = 96;
    UniqueFont uiFont;
    HWND tooltip = nullptr;
    int currentTab = 0;
    std::vector<int> infoPageControls;
    std::vector<int> favoritesPageControls;
    std::vector<TextCard> textCards;
    std::map<int, std::u16string> flashedButtons;  // control id -> label to restore
    HWND lastFocusedText = nullptr;
    std::map<int, std::u16string> controlTips;

    // The image shown.
    std::u16string currentImagePath;
    ImageMetadata currentMetadata;
    std::shared_ptr<WebpImage> currentPreview;
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    std::u16string metadataError;
    std::u16string imageError;
    bool isLoading = false;
    std::vector<PromptSource> promptSources;
    std::size_t selectedSource = 0;  // may lie outside an empty list: nothing shown
};

inline constexpr wchar_t kMainWindowTitle[] = L"Tarnwick";
inline constexpr int kMinWindowWidth = 720;  // DIP; also the minimum tracking size
inline constexpr int kMinWindowHeight = 560;
// Buttons show this label for a while after a copy.
inline constexpr char16_t kCopiedLabel[] = u"✓ コピー済み";
inline constexpr UINT kCopyFlashMs = 1200;

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The live main window's state, or null before it is created and after it is gone.
MainWindowState* mainWindowState();
HWND mainWindowHandle();
// A child of the main window by id (null when it does not exist).
HWND control(int id);
void setControlText(int id, std::u16string_view text);
std::u16string controlText(int id);

// Creates one child with the program's font; raises "画面の部品を作れません。".
HWND createControl(int id, const wchar_t* className, const wchar_t* text, DWORD style, Page page,
                   DWORD exStyle = 0);

void routeCommand(int id, int code);
void selectTab(int tab);
void layoutMainWindow();
// Status line and a warning box titled "Tarnwick".
void reportError(const std::exception& error);
void setStatus(std::u16string_view text);

// Ctrl+C in the key settings list: copies "name: value" of the selected row.
// False (nothing done) unless the list has the focus and a row is selected.
bool copyFocusedKeySettingRow();

// Restores every flashed button label and stops its timer.
void endCopyFlashes();

}  // namespace viewer
