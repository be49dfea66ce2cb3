// Where the main window opens: the remembered rectangle when it still fits
// its monitor's work area, else a first-run size near the primary's corner.
#pragma once

#include <windows.h>

#include <string>

#include "app/window_placement_math.h"

namespace viewer {

inline constexpr int kFirstRunMaxWidth = 1100;  // DIP
inline constexpr int kFirstRunMaxHeight = 840;
inline constexpr int kWorkAreaMargin = 20;      // physical pixels, not scaled

struct MainWindowSetup;

// The placement keys of settings.ini, with their clamps.
SavedPlacement readSavedPlacement(const std::u16string& settingsPath);
// Creates, sizes, positions and shows the main window, handing it `setup`;
// null when it cannot be created.
HWND placeMainWindow(HINSTANCE instance, int processShowCmd, const MainWindowSetup& setup);

}  // namespace viewer
