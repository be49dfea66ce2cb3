// Saving shown texts as UTF-8 text files through the save menu.
#pragma once

#include <string>

#include "app/main_state.h"

namespace viewer {

// The menu under the save button: the generation text (400), the prompt pair
// shown (401), the raw texts (402), each greyed when it has nothing to save.
// Returns the chosen command, 0 when the menu was dismissed.
int showSaveMenu(MainWindowState& state);
// Asks for a file name proposed from the image's name and `suffix`, then
// writes `text`; reports each step in the status line. An empty text does
// nothing.
void saveTextAs(MainWindowState& state, const std::u16string& text, const std::u16string& suffix);

}  // namespace viewer
