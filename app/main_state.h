// The state of the main window: what the image-information page shows and the
// pieces of the window its handlers share. One record per main window, owned
// by the window and handed to every handler; UI thread only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/folder_browser_state.h"
#include "app/loader.h"
#include "app/settings.h"
#include "core/clipboard.h"
#include "core/gdi_handles.h"
#include "favorites_ui/favorites_page_state.h"
#include "imaging/viewer_window.h"
#include "imaging/webp_image.h"
#include "metadata/image_metadata.h"
#include "metadata/key_settings.h"
#include "metadata/prompt_sources.h"

namespace viewer {

// What start-up fixes before the main window exists. Handed to
// CreateWindowExW as the creation parameter, copied into the window's state in
// WM_NCCREATE; the start-up code keeps nothing of it.
struct MainWindowSetup {
    ProgramPaths paths;
    UiSettings settings;     // as read from settings.ini
    LoaderReaders readers;   // empty members: the real readers
};

enum class Page { Both = -1, Info = 0, Favorites = 1 };

// One coloured header band above a text box, rebuilt by every layout pass.
struct TextCard {
    RECT rect{};           // client pixels
    COLORREF accent = 0;
    int buttonId = 0;      // the card's copy button; its flash turns the strip green
};

// What a refresh changed while the window's drawing was held (app/held_redraw.h).
struct RepaintNote {
    struct Child {
        HWND window = nullptr;
        HWND kept = nullptr;  // a child of its own that stays as drawn (a list's header), or null
    };
    std::vector<Child> children;  // drawn again at the hold's end
    bool wholeWindow = false;     // a control moved, appeared or went, or the window's own paint changed
};

struct MainWindowState {
    HWND window = nullptr;
    ProgramPaths paths;      // fixed at start-up
    UiSettings settings;     // changed by the commands, written at close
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
    std::vector<KeySettingRow> shownKeySettings;  // the rows list 110 holds
    std::map<int, bool>* pendingVisibility = nullptr;  // set during a layout pass
    RepaintNote* pendingRepaint = nullptr;             // set while drawing is held
    // The UI side's reference to the loading thread's record; the thread holds its own.
    std::shared_ptr<Loader> loader;
    FavoritesPage favorites;
    ViewerSlot viewer;  // the full-size viewer, while one is open
    FolderBrowser browser;  // stepping through the shown image's folder
    // Called once a load result is shown, so that the folder browser can follow
    // (list the folder, read the neighbours, update the viewer). Handed in by the
    // window procedure: the browser opens images itself, and the loading side
    // must not call back up into it.
    void (*imageShown)(MainWindowState&, std::uint64_t sequence) = nullptr;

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

// The state of a main window of this process (null for any other window, or
// before WM_NCCREATE and after WM_NCDESTROY): how code that holds only a
// window handle, such as a callback of another window, finds it again.
// Defined with the window procedure (main_window.cpp).
MainWindowState* mainWindowStateOf(HWND window);
// This process's main window while it exists; there is at most one.
HWND mainWindowHandle();

inline constexpr wchar_t kMainWindowTitle[] = L"Tarnwick";
inline constexpr int kMinWindowWidth = 720;  // DIP; also the minimum tracking size
inline constexpr int kMinWindowHeight = 560;

}  // namespace viewer
