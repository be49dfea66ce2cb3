// WM_COMMAND dispatch of the main window and the tab switch.
#include <windows.h>
#include <commctrl.h>

#include "app/collaborators.h"
#include "app/control_ids.h"
#include "app/loader.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "core/ui_hooks.h"
#include "metadata/detail_texts.h"
#include "metadata/generation_text.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

bool isTrackedTextBox(int id) {
    return id == kIdPromptText || id == kIdNegativeText || id == kIdGeneratedPromptText ||
           id == kIdGeneratedNegativeText || id == kIdDetailText;
}

void copyShownSource(const MainWindowState& state, int id) {
    const PromptSource* shown = shownSource(state.promptSources, state.selectedSource);
    if (!shown) return;
    const bool prompt = id == kIdCopyPrompt;
    copyToClipboard(prompt ? shown->prompt : shown->negative, shown->label + (prompt ? u" · Prompt" : u" · Negative"), id);
}

void copyGeneratedSource(const MainWindowState& state, int id) {
    if (state.promptSources.empty()) return;
    const PromptSource& generated = state.promptSources.front();
    const bool prompt = id == kIdCopyGeneratedPrompt;
    copyToClipboard(prompt ? generated.prompt : generated.negative,
                    std::u16string(u"生成後") + (prompt ? u" · Prompt" : u" · Negative"), id);
}

void showPairedView(MainWindowState& state) {
    if (state.promptSources.size() < 2) return;
    uiSettings.paired = true;
    // The paired view shows the generated source on the left; the right pane
    // needs another one.
    if (state.selectedSource == 0) {
        state.selectedSource = 1;
        uiSettings.source = state.promptSources[1].key;
    }
    refreshImageInfo();
}

void saveShownPrompt(const MainWindowState& state) {
    const PromptSource* shown = shownSource(state.promptSources, state.selectedSource);
    if (!shown) return;
    saveTextAs(shown->prompt + u"\nNegative prompt: " + shown->negative + u"\n", u".prompt");
}

void showDetailTab(int tab) {
    uiSettings.detailTab = tab;
    uiSettings.details = true;
    refreshImageInfo();
}

bool isFavoriteEditorField(int id) {
    return id >= kIdFavoriteName && id <= kIdFavoriteNegative;
}

bool isFavoritesCommand(int id) {
    return id == kIdNewFavorite || id == kIdNewCategory || (id >= kIdFavoriteCopyPrompt && id <= kIdFavoriteImport);
}

}  // namespace

void routeCommand(int id, int code) {
    MainWindowState* state = mainWindowState();
    if (!state) return;
    if (code == EN_SETFOCUS && isTrackedTextBox(id)) state->lastFocusedText = control(id);

    if (id >= kIdSourceFirst && id <= kIdSourceLast) {
        chooseSourceKind(static_cast<std::size_t>(id - kIdSourceFirst));
        return;
    }
    if (id >= kIdDetailTabFirst && id <= kIdDetailTabLast) {
        showDetailTab(id - kIdDetailTabFirst);
        return;
    }
    if (isFavoriteEditorField(id)) {
        if (code == EN_CHANGE || code == CBN_EDITCHANGE || code == CBN_SELCHANGE) markFavoriteEditorDirty(id, code);
        return;
    }
    if (isFavoritesCommand(id)) {
        favoritesCommand(id);
        return;
    }
    switch (id) {
    case kIdOpenButton: {
        const std::u16string path = chooseFile(state->window, FileDialogKind::Open, u"");
        if (!path.empty()) openImage(path);
        break;
    }
    case kIdCopyPrompt:
    case kIdCopyNegative: copyShownSource(*state, id); break;
    case kIdCopyFull: copyToClipboard(fullGenerationText(state->currentMetadata), u"画像の生成情報（全文）", kIdCopyFull); break;
    case kIdSaveMenu: showSaveMenu(); break;
    case kIdPathLine:
        if (code == STN_DBLCLK) copyToClipboard(state->currentImagePath, u"画像パス", 0);
        break;
    case kIdPreviewCanvas:
    case kIdZoomButton:
    case kIdSmallCanvas:
        if (state->currentPreview) openViewer(state->window, state->currentImagePath);
        break;
    case kIdCopyGeneratedPrompt:
    case kIdCopyGeneratedNegative: copyGeneratedSource(*state, id); break;
    case kIdSingleView:
        uiSettings.paired = false;
        refreshImageInfo();
        break;
    case kIdPairedView: showPairedView(*state); break;
    case kIdRegister: openRegistrationDialog(); break;
    case kIdDetailsToggle:
        uiSettings.details = !uiSettings.details;
        refreshImageInfo();
        break;
    case kIdSaveDetail:
        saveTextAs(detailText(uiSettings.detailTab, state->currentMetadata, state->promptSources, state->selectedSource),
                   u".detail");
        break;
    case kIdOpenRaw: showDetailTab(3); break;
    case kIdSearch:
        if (code == EN_CHANGE) refilterFavorites();
        break;
    case kIdCategoryList:
        if (code == LBN_SELCHANGE) chooseFavoritesCategory(id);
        break;
    case kIdCategoryCombo:
        if (code == CBN_SELCHANGE) chooseFavoritesCategory(id);
        break;
    case kIdSort:
        if (code == CBN_SELCHANGE) refilterFavorites();
        break;
    case kCmdSaveGeneration: saveTextAs(fullGenerationText(state->currentMetadata), u""); break;
    case kCmdSavePrompt: saveShownPrompt(*state); break;
    case kCmdSaveRaw: saveTextAs(rawText(state->currentMetadata), u".raw"); break;
    case kCmdSwitchTab: selectTab(1 - state->currentTab); break;
    case kCmdToggleView: routeCommand(uiSettings.paired ? kIdSingleView : kIdPairedView, 0); break;
    default: break;
    }
}

void selectTab(int tab) {
    MainWindowState* state = mainWindowState();
    if (!state) return;
    state->currentTab = tab;
    SendMessageW(control(kIdTabs), TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    if (tab == 1) prepareFavoritesPage();
    layoutMainWindow();
}

}  // namespace viewer
