/*
 * Gathers the registration dialog's input from the window state at the moment of the call. The
 * selection is read live from the text box that last had the focus, and its absence does not stop
 * the request: the selection part is then just empty.
 */
#include "app/registration_request.h"

#include "app/control_ids.h"
#include "core/win_text.h"
#include "metadata/generation_text.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

SelectionBox selectionBoxOf(int id) {
    switch (id) {
    case kIdPromptText: return SelectionBox::ShownPrompt;
    case kIdNegativeText: return SelectionBox::ShownNegative;
    case kIdGeneratedPromptText: return SelectionBox::GeneratedPrompt;
    case kIdGeneratedNegativeText: return SelectionBox::GeneratedNegative;
    default: return SelectionBox::None;  // the detail box offers no selection to register
    }
}

TextSelection focusedSelection(const MainWindowState& state) {
    HWND box = state.lastFocusedText;
    // The remembered box may since have been hidden, by a change of view or tab for instance; a
    // selection the user cannot see is not offered.
    if (!box || !IsWindowVisible(box)) return {};
    const SelectionBox kind = selectionBoxOf(GetDlgCtrlID(box));
    if (kind == SelectionBox::None) return {};
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // A bare caret reports start equal to end, which counts as no selection.
    if (start >= end) return {};
    const std::u16string text = windowText(box);
    // The offsets index the text fetched just after them, so they are checked against its length
    // before the cut; end equal to the length is valid.
    if (end > text.size()) return {};
    return {kind, text.substr(start, end - start)};
}

}  // namespace

std::optional<RegistrationRequest> registrationRequest(const MainWindowState& state) {
    const PromptSource* shown = shownSource(state.promptSources, state.selectedSource);
    if (!shown || state.isLoading) return std::nullopt;
    return RegistrationRequest{*shown, state.currentImagePath, fullGenerationText(state.currentMetadata),
                               focusedSelection(state)};
}

}  // namespace viewer
