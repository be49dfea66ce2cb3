/*
 * Turns a key chord and the current tab into an action, touching no window and keeping no state.
 * The message loop asks shortcutFor first for the main window's keys; when the answer is a
 * command, browseKeyOfCommand picks out the folder steps, which run directly with their queued
 * repeats counted, while other commands are sent as WM_COMMAND. Keys of the viewer window go
 * through viewerBrowseKey instead, which needs no Alt.
 */
#include "app/shortcuts.h"

#include "app/control_ids.h"

namespace viewer {
namespace {

constexpr unsigned kVkTab = 0x09;
constexpr unsigned kVkPageUp = 0x21;    // VK_PRIOR
constexpr unsigned kVkPageDown = 0x22;  // VK_NEXT
constexpr unsigned kVkEnd = 0x23;
constexpr unsigned kVkHome = 0x24;
constexpr unsigned kVkLeft = 0x25;
constexpr unsigned kVkRight = 0x27;

// Alt with the arrows, Home and End steps through the folder on both tabs;
// the plain keys stay with the controls and the dialog navigation.
int altBrowseCommand(unsigned vk) {
    switch (vk) {
    case kVkRight: return kCmdBrowseNext;
    case kVkLeft: return kCmdBrowsePrevious;
    case kVkHome: return kCmdBrowseFirst;
    case kVkEnd: return kCmdBrowseLast;
    }
    // Zero means no browse command: shortcutFor tests the result as a condition, so no browse id
    // may be 0.
    return 0;
}

Shortcut command(int id) {
    return {ShortcutAction::Command, id};
}

Shortcut ctrlShortcut(const KeyChord& chord, int tab) {
    const bool info = tab == 0;
    const unsigned vk = chord.virtualKey;
    if (vk == kVkTab) return command(kCmdSwitchTab);
    // Plain Ctrl+C may be declined by its handler; the loop then passes the key on towards the
    // focused control.
    if (vk == 'C') return chord.shift ? command(kIdCopyFull) : Shortcut{ShortcutAction::CopyKeySettingRow, 0};
    if (vk == 'O') return command(kIdOpenButton);
    if (vk == 'S') return command(info ? kCmdSaveGeneration : kIdFavoriteSave);
    if (info) {
        if (vk == 'B') return command(kIdRegister);
        if (vk == 'D') return command(kCmdToggleView);
        if (vk == 'F') return command(kCmdArchive);
        if (vk == 'M') return command(kCmdCompare);
        // Ctrl+3 gives kIdSourceFirst + 2, so the five source ids must be consecutive.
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
    if (chord.alt) {
        // Overrides Ctrl's choice too: Ctrl+Alt+Right browses, whereas Ctrl+Alt+O falls through
        // and still opens.
        if (const int browse = altBrowseCommand(chord.virtualKey)) return command(browse);
    }
    return chosen;
}

std::optional<BrowseKey> browseKeyOfCommand(int command) {
    switch (command) {
    case kCmdBrowseNext: return BrowseKey::Next;
    case kCmdBrowsePrevious: return BrowseKey::Previous;
    case kCmdBrowseFirst: return BrowseKey::First;
    case kCmdBrowseLast: return BrowseKey::Last;
    }
    return std::nullopt;
}

std::optional<BrowseKey> viewerBrowseKey(const KeyChord& chord) {
    // Only Ctrl is refused; Alt and Shift are ignored, so Right and Alt+Right both step forward.
    if (chord.ctrl) return std::nullopt;
    switch (chord.virtualKey) {
    case kVkRight:
    case kVkPageDown: return BrowseKey::Next;
    case kVkLeft:
    case kVkPageUp: return BrowseKey::Previous;
    case kVkHome: return BrowseKey::First;
    case kVkEnd: return BrowseKey::Last;
    }
    return std::nullopt;
}

}  // namespace viewer
