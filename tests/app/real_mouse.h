// The mouse as a user moves it: input through SendInput, which Wine and
// Windows route to the window under the pointer (and through its tooltips),
// unlike a WM_MOUSEMOVE sent to the window by hand.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <string>

#include "core/win_text.h"
#include "testing/harness.h"

namespace viewer::test {

// Puts the pointer at a point of `window`'s client area.
inline void moveMouseTo(HWND window, POINT client) {
    POINT screen = client;
    ClientToScreen(window, &screen);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute positions run from 0 to 65535 across the primary screen.
    input.mi.dx = static_cast<LONG>((screen.x * 65536 + GetSystemMetrics(SM_CXSCREEN) - 1) / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = static_cast<LONG>((screen.y * 65536 + GetSystemMetrics(SM_CYSCREEN) - 1) / GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

inline void clickButton(DWORD down, DWORD up) {
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = down;
    inputs[1].mi.dwFlags = up;
    SendInput(2, inputs, sizeof(INPUT));
}

// The text of the tooltip of `tool` (a tool of the whole window) once it is
// shown, or "" when none shows within `limit`.
inline std::u16string shownTip(HWND tool, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    struct Search {
        HWND tool;
        std::u16string text;
    } search{tool, {}};
    pumpUntil(
        [&] {
            EnumThreadWindows(
                GetCurrentThreadId(),
                [](HWND w, LPARAM data) {
                    auto& s = *reinterpret_cast<Search*>(data);
                    wchar_t name[64] = {};
                    GetClassNameW(w, name, 64);
                    if (std::wstring_view(name) != TOOLTIPS_CLASSW || !IsWindowVisible(w)) return TRUE;
                    TTTOOLINFOW info{};
                    info.cbSize = sizeof info;
                    info.hwnd = s.tool;
                    info.uId = reinterpret_cast<UINT_PTR>(s.tool);
                    if (!SendMessageW(w, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info))) return TRUE;
                    wchar_t text[1024] = {};
                    GetWindowTextW(w, text, 1024);
                    s.text = fromWide(text);
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&search));
            return !search.text.empty();
        },
        limit);
    return search.text;
}

}  // namespace viewer::test
