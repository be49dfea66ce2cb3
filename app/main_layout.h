// Placing controls of the main window in DIP; shared by both page layouts.
#pragma once

#include <windows.h>

namespace viewer {

// Moves a control to a DIP rectangle at the main window's DPI.
void placeControl(int id, int x, int y, int width, int height);
void showControl(int id, bool shown);

// A card: title static, copy button and text box below a coloured header
// band, which is recorded for painting.
void placeCard(int titleId, int buttonId, int textId, int x, int y, int width, int height, COLORREF accent);
void hideCard(int titleId, int buttonId, int textId);

inline constexpr int kCardHeaderHeight = 35;

}  // namespace viewer
