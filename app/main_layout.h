// One layout pass of the main window: the shared controls, then the page shown.
#pragma once

#include <string_view>

#include "app/main_state.h"

namespace viewer {

// Places the controls of the image-information page; w and h are the client size in DIP.
void layoutImageInfoPage(MainWindowState& state, int w, int h);
void layoutMainWindow(MainWindowState& state);
// Shows tab 0 (image information) or 1 (favorites), preparing the favorites
// page on its showing.
void selectTab(MainWindowState& state, int tab);

inline constexpr int kInfoTab = 0;
inline constexpr int kFavoritesTab = 1;
// The caption of one of the tab control's two items.
void setTabCaption(const MainWindowState& state, int tab, std::u16string_view caption);

}  // namespace viewer
