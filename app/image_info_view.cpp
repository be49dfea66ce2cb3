// The image-information page drawn from the state: every text, enabled and
// check state and tooltip, the key settings rows, then one layout pass. Texts
// and tips that did not change are left alone, so a refresh after a load only
// touches what the new image changed.
#include "app/image_info_view.h"

#include <commctrl.h>

#include "app/control_ids.h"
#include "app/copy_text.h"
#include "app/disabled_tips.h"
#include "app/held_redraw.h"
#include "app/info_texts.h"
#include "app/main_children.h"
#include "app/main_layout.h"
#include "app/settings.h"
#include "core/win_text.h"
#include "metadata/detail_texts.h"
#include "metadata/key_settings.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

void setEnabled(const MainWindowState& state, int id, bool enabled) {
    HWND target = control(state, id);
    if (!target || (IsWindowEnabled(target) != FALSE) == enabled) return;
    EnableWindow(target, enabled ? TRUE : FALSE);
    noteChanged(state, target);
}

// The check goes out only on a change, sparing the button a repaint. Only the
// checked radio button of a group is a tab stop: BM_SETCHECK moves WS_TABSTOP
// with the check, but a button never unchecked keeps its creation style.
void setChecked(const MainWindowState& state, int id, bool checked) {
    HWND target = control(state, id);
    if (!target) return;
    const WPARAM want = checked ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(SendMessageW(target, BM_GETCHECK, 0, 0)) != want) {
        SendMessageW(target, BM_SETCHECK, want, 0);
        noteChanged(state, target);
    }
    const LONG_PTR style = GetWindowLongPtrW(target, GWL_STYLE);
    const LONG_PTR type = style & BS_TYPEMASK;
    if (type != BS_AUTORADIOBUTTON && type != BS_RADIOBUTTON) return;
    const LONG_PTR tabStop = checked ? WS_TABSTOP : 0;
    if ((style & WS_TABSTOP) != tabStop) SetWindowLongPtrW(target, GWL_STYLE, (style & ~LONG_PTR{WS_TABSTOP}) | tabStop);
}

bool hasKind(const std::vector<PromptSource>& sources, std::size_t kind) {
    for (const PromptSource& source : sources) {
        if (sourceKindIndex(source.key) == kind) return true;
    }
    return false;
}

bool sameRows(const std::vector<KeySettingRow>& a, const std::vector<KeySettingRow>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].label != b[i].label || a[i].value != b[i].value) return false;
    }
    return true;
}

// The list is refilled only when its rows change: a view command keeps them.
void fillKeySettings(MainWindowState& state) {
    std::vector<KeySettingRow> rows = keySettingRows(state.currentMetadata.info);
    if (sameRows(rows, state.shownKeySettings)) return;
    HWND list = control(state, kIdKeySettings);
    if (!list) return;
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (const KeySettingRow& row : rows) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<wchar_t*>(wide(row.label));
        const LRESULT index = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (index < 0) continue;
        LVITEMW value{};
        value.iSubItem = 1;
        value.pszText = const_cast<wchar_t*>(wide(row.value));
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&value));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Only the rows changed: the header stays as it is drawn, unless a
    // scroll bar came or went with the number of rows and the list resized it.
    const bool sameCount = rows.size() == state.shownKeySettings.size();
    noteChanged(state, list, sameCount ? ListView_GetHeader(list) : nullptr);
    state.shownKeySettings = std::move(rows);
}

}  // namespace

void refreshImageInfo(MainWindowState& state) {
    // Drawing is held for the whole refresh and only what it changed is drawn
    // again: most of the page stays as it was from one image to the next.
    const HeldRedraw hold(state);
    endCopyFlashes(state);

    setControlText(state, kIdPathLine, pathLineText(state.currentImagePath));
    setControlTip(state, kIdPathLine, state.currentImagePath);

    const auto& info = state.currentMetadata.info;
    const bool hasInfo = info.has_value();
    setControlText(state, kIdGeneratorLine, generatorLineText(state.isLoading, hasInfo ? &*info : nullptr));
    setControlText(state, kIdFactsLine, factsLineText(state.currentImagePath, state.sourceWidth, state.sourceHeight));
    setControlText(state, kIdPreviewCaption,
                   previewCaptionText(state.isLoading, state.currentPreview != nullptr, state.imageError));
    const std::u16string canvasTip = canvasTipText(state.imageError);
    setControlTip(state, kIdPreviewCanvas, canvasTip);
    setControlTip(state, kIdSmallCanvas, canvasTip);

    const PromptSource* shown = shownSource(state.promptSources, state.selectedSource);
    const std::size_t shownKind = shown ? sourceKindIndex(shown->key) : kSourceKindCount;
    for (std::size_t kind = 0; kind < kSourceKindCount; ++kind) {
        const int id = kIdSourceFirst + static_cast<int>(kind);
        const bool exists = hasKind(state.promptSources, kind);
        // The paired view shows the generated source on the left already.
        setEnabled(state, id, exists && !(kind == 0 && state.settings.paired));
        setChecked(state, id, shown && shownKind == kind);
        setControlTip(state, id, sourceButtonTip(kind, exists));
        setParentAreaTip(state, id);
    }

    const PromptSource* generated = state.promptSources.empty() ? nullptr : &state.promptSources.front();
    setControlText(state, kIdPromptText, toDisplayText(shown ? shown->prompt : noSourcePromptText(state.isLoading)));
    setControlText(state, kIdNegativeText, toDisplayText(shown ? shown->negative : u""));
    setControlText(state, kIdGeneratedPromptText, toDisplayText(generated ? generated->prompt : u""));
    setControlText(state, kIdGeneratedNegativeText, toDisplayText(generated ? generated->negative : u""));
    setControlText(state, kIdPromptTitle, cardTitle(shown, false));
    setControlText(state, kIdNegativeTitle, cardTitle(shown, true));
    setControlText(state, kIdGeneratedPromptTitle, cardTitle(generated, false));
    setControlText(state, kIdGeneratedNegativeTitle, cardTitle(generated, true));

    const bool ready = !state.isLoading && hasInfo;
    setEnabled(state, kIdCopyPrompt, shown && !shown->prompt.empty());
    setEnabled(state, kIdCopyNegative, shown && !shown->negative.empty());
    setEnabled(state, kIdCopyGeneratedPrompt, generated && !generated->prompt.empty());
    setEnabled(state, kIdCopyGeneratedNegative, generated && !generated->negative.empty());
    setEnabled(state, kIdCopyFull, ready);
    setEnabled(state, kIdSingleView, ready);
    setEnabled(state, kIdRegister, ready);
    setEnabled(state, kIdSaveMenu, ready || !state.currentMetadata.texts.empty());
    setEnabled(state, kIdPairedView, ready && state.promptSources.size() >= 2);

    setChecked(state, kIdSingleView, !state.settings.paired);
    setChecked(state, kIdPairedView, state.settings.paired);
    for (int tab = 0; tab <= kIdDetailTabLast - kIdDetailTabFirst; ++tab)
        setChecked(state, kIdDetailTabFirst + tab, tab == state.settings.detailTab);

    const std::u16string detail =
        detailText(state.settings.detailTab, state.currentMetadata, state.promptSources, state.selectedSource);
    setControlText(state, kIdDetailText, toDisplayText(detail));
    setEnabled(state, kIdSaveDetail, !detail.empty());
    setControlText(state, kIdDetailsToggle, expanderLabel(state.settings.details));

    fillKeySettings(state);
    layoutMainWindow(state);
}

}  // namespace viewer
