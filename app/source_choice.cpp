// Choosing which prompt source the image-information page shows.
#include "app/source_choice.h"

#include <optional>
#include <vector>

#include "app/control_ids.h"
#include "app/image_info_view.h"
#include "app/main_children.h"
#include "app/settings.h"
#include "core/gdi_handles.h"
#include "core/win_text.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

// Menu ids of the "other" sources are this base plus the source's index.
constexpr UINT kSourceMenuBase = 500;

// Several sources of one kind: the user picks one from a menu under the
// "other" button. nullopt when the menu was dismissed.
std::optional<std::size_t> pickFromMenu(const MainWindowState& state, const std::vector<std::size_t>& candidates) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return std::nullopt;
    for (std::size_t index : candidates) {
        AppendMenuW(menu.get(), MF_STRING, kSourceMenuBase + index, wide(state.promptSources[index].label));
    }
    RECT button{};
    GetWindowRect(control(state, kIdSourceLast), &button);
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD, button.left, button.bottom, 0, state.window, nullptr));
    if (chosen < kSourceMenuBase) return std::nullopt;
    return chosen - kSourceMenuBase;
}

}  // namespace

void chooseSourceKind(MainWindowState& state, std::size_t kind) {
    const std::vector<std::size_t> candidates = sourcesOfKind(state.promptSources, kind);
    if (candidates.empty()) return;
    std::optional<std::size_t> chosen = candidates.front();
    if (candidates.size() > 1) chosen = pickFromMenu(state, candidates);
    if (!chosen || *chosen >= state.promptSources.size()) {
        // The click checked the menu's button already; nothing was chosen, so
        // the buttons show the source still shown.
        refreshImageInfo(state);
        return;
    }
    state.selectedSource = *chosen;
    state.settings.source = state.promptSources[*chosen].key;
    // The paired view shows the generated source on the left already.
    if (state.settings.paired && state.settings.source == kGeneratedSourceKey) state.settings.paired = false;
    refreshImageInfo(state);
}

}  // namespace viewer
