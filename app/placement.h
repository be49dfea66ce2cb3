// Where the main window opens: the remembered rectangle when it still fits
// its monitor's work area, else a first-run size near the primary's corner.
#pragma once

#include <windows.h>

namespace viewer {

inline constexpr int kFirstRunMaxWidth = 1100;  // DIP
inline constexpr int kFirstRunMaxHeight = 840;
inline constexpr int kWorkAreaMargin = 20;      // physical pixels, not scaled
// A window larger than this on either side is not a remembered one.
inline constexpr int kMaxSavedExtent = 32768;
inline constexpr int kMaxSavedCoordinate = 1'000'000;
inline constexpr int kMaxWorkOffset = 32768;

struct SavedPlacement {
    bool enabled = false;
    int x = 0;
    int y = 0;
    int width = 0;   // as read; clamped only where the rectangle is formed
    int height = 0;
    int showCmd = 1;
    int workOffsetX = 0;
    int workOffsetY = 0;
};

// The placement keys of settings.ini, with their clamps.
SavedPlacement readSavedPlacement();
// The saved workspace rectangle turned back into screen coordinates.
RECT savedScreenRect(const SavedPlacement& saved);
bool isSavedPlacementCandidate(const SavedPlacement& saved, const RECT& screen, const RECT& work);

// Creates, sizes, positions and shows the main window; null when it cannot be created.
HWND placeMainWindow(HINSTANCE instance, int processShowCmd);

}  // namespace viewer
