#include "app/save_text.h"

namespace viewer {

void showSaveMenu(MainWindowState&) {}
void saveTextAs(MainWindowState&, const std::u16string&, const std::u16string&) {}

}  // namespace viewer
