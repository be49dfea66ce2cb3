// Saving shown texts as UTF-8 text files through the save menu.
#pragma once

#include <string>

#include "app/main_state.h"

namespace viewer {

// The menu under the save button: the generation text, the prompt pair shown, the raw texts.
void showSaveMenu(MainWindowState& state);
// Asks for a file name proposed from the image's name and `suffix`, then writes `text`.
void saveTextAs(MainWindowState& state, const std::u16string& text, const std::u16string& suffix);

}  // namespace viewer
