// Placing plain Unicode text on the clipboard. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace viewer {

// Copy buttons show this label for a while after a copy.
inline constexpr char16_t kCopiedLabel[] = u"✓ コピー済み";
inline constexpr UINT kCopyFlashMs = 1200;

// Raises std::runtime_error with the user-facing message when the clipboard
// stays busy (another program holding it for about 100 ms) or refuses the text.
void placeOnClipboard(HWND owner, const std::u16string& text);

}  // namespace viewer
