// One running copy: a second start hands its image path to the first window
// by WM_COPYDATA and ends.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

namespace viewer {

inline constexpr wchar_t kMainWindowClass[] = L"TarnwickWindow";
inline constexpr ULONG_PTR kCopyDataOpenImage = 1;
// A copy that does not answer within this time is treated as hung; the new
// copy then opens the image itself.
inline constexpr UINT kHandOverTimeoutMs = 3000;
// 32,767 code units and the NUL: the longest path the system accepts.
inline constexpr DWORD kMaxCopyDataBytes = 65536;

HWND findRunningInstance();

// Sends the path (absolute, with its NUL); true when the running window took it.
bool handOverToRunningInstance(HWND running, const std::u16string& path);

// Restores and activates the running window (a second start without a path).
void activateRunningInstance(HWND running);

// The receiving side's check: dwData 1, data present, an even byte count in
// 2..65,536 whose last code unit is NUL. The text runs to its first NUL.
std::optional<std::u16string> imagePathFromCopyData(ULONG_PTR dwData, const void* data, DWORD bytes);

}  // namespace viewer
