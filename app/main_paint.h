// Painting of the main window's own surface (background, card headers, the
// notice band) and the colours it gives its controls.
#pragma once

#include <windows.h>

namespace viewer {

struct MainWindowState;

inline constexpr COLORREF kCardColor = RGB(235, 240, 246);
inline constexpr COLORREF kFlashAccentColor = RGB(40, 150, 75);
inline constexpr COLORREF kErrorBackColor = RGB(255, 225, 225);
inline constexpr COLORREF kErrorTextColor = RGB(170, 30, 30);
inline constexpr COLORREF kHintBackColor = RGB(255, 243, 212);
inline constexpr COLORREF kHintTextColor = RGB(145, 90, 0);
// Accent strip of a card, by source kind: generated, template, hires, tipo, other.
inline constexpr COLORREF kSourceAccentColors[] = {
    RGB(31, 111, 209), RGB(180, 105, 14), RGB(15, 123, 114), RGB(122, 69, 184), RGB(95, 107, 122),
};
inline constexpr COLORREF kNoSourceAccentColor = RGB(95, 107, 122);
inline constexpr int kAccentStripWidth = 5;  // DIP

// The three brushes live for the whole run; making them at start-up keeps
// painting free of failure paths.
void createProgramBrushes();

void paintMainWindow(const MainWindowState& state, HDC dc);
HBRUSH controlColors(const MainWindowState& state, HDC dc, HWND child);

}  // namespace viewer
