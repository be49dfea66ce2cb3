/*
 * Drives the main window through messages and checks each step against the window's state, the
 * status line and the files on disk. The constructor installs handlers that answer file dialogs
 * and message boxes from the object's own fields, so the object must outlive every step that can
 * raise one. Opening a file sets the path the dialog handler returns, and the favorite steps pass
 * the current name from one call to the next.
 */
#include "testing/use_steps.h"

#include <commctrl.h>

#include <chrono>

#include "app/control_ids.h"
#include "app/main_children.h"
#include "app/main_layout.h"
#include "app/single_instance.h"
#include "core/text.h"
#include "core/ui_hooks.h"
#include "core/win_text.h"
#include "favorites_ui/editor_rules.h"
#include "imaging/viewer_window.h"
#include "testing/harness.h"

namespace viewer::test {
namespace {

using namespace std::chrono_literals;

constexpr int kFavoritesTab = 1;

// Typing into an edit control: everything replaced as by the keyboard, which
// tells the window (WM_SETTEXT would not, for a multi-line edit).
void type(const MainWindowState& state, int id, const std::u16string& text) {
    HWND edit = GetDlgItem(state.window, id);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide(text)));
}

// Sends the button's notification straight to the main window and returns once it is handled; the
// button itself gets no mouse input, so its enabled state is not consulted.
void click(const MainWindowState& state, int id) {
    SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(state.window, id)));
}

}  // namespace

const char* routeName(OpenRoute route) {
    switch (route) {
    case OpenRoute::Drop: return "drop";
    case OpenRoute::OpenDialog: return "open dialog";
    case OpenRoute::HandOver: return "hand-over";
    }
    return "?";
}

UseSteps::UseSteps(MainWindowState& state) : state_(state) {
    setChooseFileHandler([this](FileDialogKind kind, const std::u16string&) {
        // Any other kind of file dialog gets an empty path.
        return kind == FileDialogKind::Open ? chosen_ : std::u16string();
    });
    setMessageBoxHandler([this](HWND, std::u16string_view text, std::u16string_view title, UINT) {
        // The caption alone tells a favorites question from an unexpected box, whose text is kept
        // for the caller.
        if (title == kFavoritesQuestionCaption) return IDYES;
        unexpected_.emplace_back(text);
        return IDOK;
    });
}

// Clears both handlers, which captured this object; handlers set before it are not restored.
UseSteps::~UseSteps() {
    setChooseFileHandler(nullptr);
    setMessageBoxHandler(nullptr);
}

bool UseSteps::open(OpenRoute route, const std::u16string& path) {
    switch (route) {
    case OpenRoute::Drop:
        SendMessageW(state_.window, WM_DROPFILES, reinterpret_cast<WPARAM>(makeDrop({path})), 0);
        break;
    case OpenRoute::OpenDialog:
        // Set before the click, because the dialog handler reads it when the button's command asks
        // for a file.
        chosen_ = path;
        click(state_, kIdOpenButton);
        break;
    case OpenRoute::HandOver: {
        // The size is in bytes and includes the terminator: a path of 10 characters gives 22.
        COPYDATASTRUCT copy{kCopyDataOpenImage, static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)),
                            const_cast<char16_t*>(path.c_str())};
        if (SendMessageW(state_.window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)) != 1) return false;
        break;
    }
    }
    // The path must be taken by the time the message returns. Without this check, a refused file
    // would pass as loaded, since nothing would be loading.
    if (state_.currentImagePath != path) return false;
    return pumpUntil([this] { return !state_.isLoading; }, 30s);
}

bool UseSteps::viewerCycle() {
    click(state_, kIdZoomButton);
    HWND viewer = viewerWindow(state_.viewer);
    if (!viewer) return false;
    SendMessageW(viewer, WM_CLOSE, 0, 0);
    // Checks the old handle as well as the state, so a window that was forgotten but not destroyed
    // fails.
    return viewerWindow(state_.viewer) == nullptr && !IsWindow(viewer);
}

// The turns depend on each other through name_, so n must rise by one from a multiple of three: 3
// creates "long use 3", 4 renames it to "renamed 4", and 5 deletes "renamed 4".
bool UseSteps::favoriteStep(int n) {
    if (state_.currentTab != kFavoritesTab) selectTab(state_, kFavoritesTab);
    const std::u16string folder = state_.favorites.host.favoritesDir + u"\\";
    const std::u16string number = toWide(std::to_string(n));
    switch (n % 3) {
    case 0: {
        click(state_, kIdNewFavorite);
        name_ = u"long use " + number;
        type(state_, kIdFavoriteName, name_);
        type(state_, kIdFavoritePrompt, u"masterpiece, best quality, 1girl, step " + number);
        type(state_, kIdFavoriteNegative, u"lowres, bad anatomy");
        click(state_, kIdFavoriteSave);
        return fileExists(folder + name_ + u".json") && controlText(state_, kIdStatus) == kSavedStatusPrefix + name_;
    }
    case 1: {
        // The old name is kept to check that its file is gone after the rename.
        const std::u16string old = name_;
        name_ = u"renamed " + number;
        type(state_, kIdFavoriteName, name_);
        click(state_, kIdFavoriteSave);
        return !fileExists(folder + old + u".json") && fileExists(folder + name_ + u".json") &&
               controlText(state_, kIdStatus) == kSavedStatusPrefix + name_;
    }
    default: {
        HWND list = GetDlgItem(state_.window, kIdFavoritesList);
        SetFocus(list);
        // Delete acts on the list's current selection, which this step leaves as the earlier save
        // set it; the handler answers the question with yes.
        pressKey(VK_DELETE, false, false, false, list);
        return !fileExists(folder + name_ + u".json") && controlText(state_, kIdStatus) == kRecycledStatus &&
               !state_.favorites.currentFavorite;
    }
    }
}

}  // namespace viewer::test
