// Placing plain Unicode text on the clipboard. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace viewer {

// Raises std::runtime_error with the user-facing message when the clipboard
// stays busy (another program holding it for about 100 ms) or refuses the text.
void placeOnClipboard(HWND owner, const std::u16string& text);

}  // namespace viewer
