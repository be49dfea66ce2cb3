// The Ctrl and Alt shortcuts of the main window, as a pure table lookup; the
// message loop supplies the key state and carries the result out.
#pragma once

#include <optional>

#include "browsing/folder_steps.h"

namespace viewer {

struct KeyChord {
    unsigned virtualKey = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

enum class ShortcutAction {
    None,              // not a shortcut here; the key goes on to the dialog navigation
    Command,           // send WM_COMMAND(command, 0) to the main window
    FocusSearch,       // Ctrl+F on the favorites tab
    CopyKeySettingRow, // Ctrl+C: only when the key settings list has the focus and a row
};

struct Shortcut {
    ShortcutAction action = ShortcutAction::None;
    int command = 0;
};

// tab 0 is the image-information tab, 1 the favorites tab.
Shortcut shortcutFor(const KeyChord& chord, int tab);

// The step a browse command stands for (kCmdBrowseNext to kCmdBrowseLast).
std::optional<BrowseKey> browseKeyOfCommand(int command);

// The viewer's own browse keys: right and Page Down next, left and Page Up
// previous, Home first, End last; Ctrl with them selects nothing.
std::optional<BrowseKey> viewerBrowseKey(const KeyChord& chord);

}  // namespace viewer
