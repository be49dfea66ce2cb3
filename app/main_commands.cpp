/*
 * Turns a control id and notification code into an action on the window's state. routeCommand
 * handles the id ranges and the favorites page first, and a switch takes the rest; some cases send
 * a second id back through it. Commands that change the view write the settings or the selection
 * first and call refreshImageInfo afterwards, while copying and saving only read the image data.
 * Actions that lack a source or a path they need do nothing.
 */
#include "app/main_commands.h"

#include <commctrl.h>

#include "app/control_ids.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "compare_ui/compare_window.h"
#include "core/windows_path.h"
#include "app/folder_browser.h"
#include "app/copy_text.h"
#include "app/image_info_view.h"
#include "app/info_texts.h"
#include "app/main_children.h"
#include "app/main_layout.h"
#include "app/open_image.h"
#include "app/registration_request.h"
#include "app/save_text.h"
#include "app/settings.h"
#include "app/source_choice.h"
#include "core/ui_hooks.h"
#include "favorites_ui/favorites_page.h"
#include "favorites_ui/registration_dialog.h"
#include "imaging/viewer_window.h"
#include "metadata/detail_texts.h"
#include "metadata/generation_text.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

bool isTrackedTextBox(int id) {
    return id == kIdPromptText || id == kIdNegativeText || id == kIdGeneratedPromptText ||
           id == kIdGeneratedNegativeText || id == kIdDetailText;
}

// The id chooses between prompt and negative text, names it in the label, and is handed on as the
// control that gives the copy feedback.
void copyShownSource(MainWindowState& state, int id) {
    const PromptSource* shown = shownSource(state.promptSources, state.selectedSource);
    if (!shown) return;
    const bool prompt = id == kIdCopyPrompt;
    copyToClipboard(state, prompt ? shown->prompt : shown->negative, shown->label + (prompt ? u" · Prompt" : u" · Negative"), id);
}

void copyGeneratedSource(MainWindowState& state, int id) {
    if (state.promptSources.empty()) return;
    // The generated source is the first entry, whatever selectedSource says; the check above keeps
    // front() off an empty list.
    const PromptSource& generated = state.promptSources.front();
    const bool prompt = id == kIdCopyGeneratedPrompt;
    copyToClipboard(state, prompt ? generated.prompt : generated.negative,
                    std::u16string(u"生成後") + (prompt ? u" · Prompt" : u" · Negative"), id);
}

// Needs two sources; with fewer, the setting stays as it was. Of three sources, a selection of 2
// is kept, while 0 becomes 1 and the key of that source is remembered in the settings.
void showPairedView(MainWindowState& state) {
    if (state.promptSources.size() < 2) return;
    state.settings.paired = true;
    // The paired view shows the generated source on the left; the right pane
    // needs another one.
    if (state.selectedSource == 0) {
        state.selectedSource = 1;
        state.settings.source = state.promptSources[1].key;
    }
    refreshImageInfo(state);
}

void saveShownPrompt(MainWindowState& state) {
    const PromptSource* shown = shownSource(state.promptSources, state.selectedSource);
    if (!shown) return;
    saveTextAs(state, promptFileText(*shown), u".prompt");
}

void showDetailTab(MainWindowState& state, int tab) {
    // Choosing a tab also turns the details on, so the choice takes effect even when they were
    // closed.
    state.settings.detailTab = tab;
    state.settings.details = true;
    refreshImageInfo(state);
}

void openCompareWindow(MainWindowState& state, const std::u16string& a, const std::u16string& b) {
    CompareWindowSetup setup;
    setup.pathA = a;
    setup.pathB = b;
    // Owned by the main window, so destroyed before the state is.
    setup.openImage = [&state](const std::u16string& path) { openImage(state, path); };
    showCompareWindow(state.window, setup);
}

void openArchive(MainWindowState& state) {
    ArchiveWindowSetup setup;
    // The index path is derived from the settings path. WTF-8 can also carry unpaired surrogates,
    // which Windows file names may contain and UTF-8 cannot express.
    setup.indexPath = toWtf8(archiveIndexPathFor(state.paths.settingsPath));
    // A result opens exactly as a file opened by hand. The archive window is
    // owned by the main window, so it is destroyed before the state is.
    setup.openImage = [&state](const std::u16string& path) { openImage(state, path); };
    // The compare window gets the main window as its owner here too, so it does not depend on the
    // archive window staying open.
    setup.compareImages = [&state](const std::u16string& a, const std::u16string& b) { openCompareWindow(state, a, b); };
    showArchiveWindow(state.window, setup);
}

// The shown image as A, B from a file dialog; nothing without an image shown.
void compareWithAnother(MainWindowState& state) {
    if (state.currentImagePath.empty()) return;
    const std::u16string other = chooseFile(state.window, FileDialogKind::Open, u"", u"別の画像と比較");
    if (!other.empty()) openCompareWindow(state, state.currentImagePath, other);
}

}  // namespace

void routeCommand(MainWindowState& state, int id, int code) {
    // Records the focus without returning; routing goes on with the same id.
    if (code == EN_SETFOCUS && isTrackedTextBox(id)) state.lastFocusedText = control(state, id);

    // The ranges are tested before the switch because the offset is the argument: kIdSourceFirst +
    // 2 chooses source kind 2.
    if (id >= kIdSourceFirst && id <= kIdSourceLast) {
        chooseSourceKind(state, static_cast<std::size_t>(id - kIdSourceFirst));
        return;
    }
    if (id >= kIdDetailTabFirst && id <= kIdDetailTabLast) {
        showDetailTab(state, id - kIdDetailTabFirst);
        return;
    }
    if (isFavoritesPageCommand(id)) {
        favoritesCommand(state.favorites, id, code);
        return;
    }
    switch (id) {
    case kIdOpenButton: {
        const std::u16string path = chooseFile(state.window, FileDialogKind::Open, u"");
        if (!path.empty()) openImage(state, path);
        break;
    }
    case kIdCopyPrompt:
    case kIdCopyNegative: copyShownSource(state, id); break;
    case kIdCopyFull: copyToClipboard(state, fullGenerationText(state.currentMetadata), u"画像の生成情報（全文）", kIdCopyFull); break;
    case kIdSaveMenu:
        // A chosen entry is routed as a command of its own, with code 0; a result of 0 routes
        // nothing.
        if (const int chosen = showSaveMenu(state)) routeCommand(state, chosen, 0);
        break;
    case kIdPathLine:
        // A single click on a static control can send a command as well, so the code has to be
        // checked.
        if (code == STN_DBLCLK) copyToClipboard(state, state.currentImagePath, u"画像パス", 0);
        break;
    case kIdPreviewCanvas:
    case kIdZoomButton:
    case kIdSmallCanvas:
        // Without a decoded preview there is nothing to enlarge, so the click is ignored.
        if (state.currentPreview) openViewer(state.viewer, state.window, state.currentImagePath);
        break;
    case kIdCopyGeneratedPrompt:
    case kIdCopyGeneratedNegative: copyGeneratedSource(state, id); break;
    case kIdSingleView:
        state.settings.paired = false;
        refreshImageInfo(state);
        break;
    case kIdPairedView: showPairedView(state); break;
    case kIdRegister:
        if (const std::optional<RegistrationRequest> request = registrationRequest(state)) {
            openRegistrationDialog(state.favorites, *request);
        }
        break;
    case kIdDetailsToggle:
        state.settings.details = !state.settings.details;
        refreshImageInfo(state);
        break;
    case kIdSaveDetail:
        saveTextAs(state, detailText(state.settings.detailTab, state.currentMetadata, state.promptSources, state.selectedSource),
                   u".detail");
        break;
    case kIdOpenRaw: showDetailTab(state, 3); break;
    case kCmdSaveGeneration: saveTextAs(state, fullGenerationText(state.currentMetadata), u""); break;
    case kCmdSavePrompt: saveShownPrompt(state); break;
    case kCmdSaveRaw: saveTextAs(state, rawText(state.currentMetadata), u".raw"); break;
    // Flips between the two tabs: 1 - 0 gives 1, and 1 - 1 gives 0.
    case kCmdSwitchTab: selectTab(state, 1 - state.currentTab); break;
    case kCmdBrowseNext: browseFolder(state, BrowseKey::Next); break;
    case kCmdBrowsePrevious: browseFolder(state, BrowseKey::Previous); break;
    case kCmdBrowseFirst: browseFolder(state, BrowseKey::First); break;
    case kCmdBrowseLast: browseFolder(state, BrowseKey::Last); break;
    // Goes through the button ids so that showPairedView's need for two sources holds here as
    // well: with one source, a single view stays single.
    case kCmdToggleView: routeCommand(state, state.settings.paired ? kIdSingleView : kIdPairedView, 0); break;
    case kCmdArchive: openArchive(state); break;
    case kCmdCompare: compareWithAnother(state); break;
    default: break;
    }
}

}  // namespace viewer
