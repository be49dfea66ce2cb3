#include "app/shortcuts.h"

#include "app/control_ids.h"

namespace viewer {
namespace {

constexpr unsigned kVkTab = 0x09;

Shortcut command(int id) {
    return {ShortcutAction::Command, id};
}

Shortcut ctrlShortcut(const KeyChord& chord, int tab) {
    const bool info = tab == 0;
    const unsigned vk = chord.virtualKey;
    if (vk == kVkTab) return command(kCmdSwitchTab);
    if (vk == 'C') return chord.shift ? command(kIdCopyFull) : Shortcut{ShortcutAction::CopyKeySettingRow, 0};
    if (vk == 'O') return command(kIdOpenButton);
    if (vk == 'S') return command(info ? kCmdSaveGeneration : kIdFavoriteSave);
    if (info) {
        if (vk == 'B') return command(kIdRegister);
        if (vk == 'D') return command(kCmdToggleView);
        if (vk >= '1' && vk <= '5') return command(kIdSourceFirst + static_cast<int>(vk - '1'));
    } else if (vk == 'F') {
        return {ShortcutAction::FocusSearch, 0};
    }
    return {};
}

}  // namespace

Shortcut shortcutFor(const KeyChord& chord, int tab) {
    Shortcut chosen = chord.ctrl ? ctrlShortcut(chord, tab) : Shortcut{};
    // Alt+P / Alt+N win over whatever Ctrl chose, so Ctrl+Alt+P still copies.
    if (chord.alt && (chord.virtualKey == 'P' || chord.virtualKey == 'N')) {
        const bool prompt = chord.virtualKey == 'P';
        if (tab == 0) return command(prompt ? kIdCopyPrompt : kIdCopyNegative);
        return command(prompt ? kIdFavoriteCopyPrompt : kIdFavoriteCopyNegative);
    }
    return chosen;
}

}  // namespace viewer
