// The real main window for the benchmarks that time it under Wine: closed
// through the program's own loop, so its results and timers are handled as
// in use.
#pragma once

#include <windows.h>

#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/startup.h"

namespace viewer::bench {

// Handles what is queued through the program's loop, then paints `window` now.
inline void settleAndPaint(HWND window) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) processLoopMessage(message);
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
}

// One key as the keyboard delivers it, down and up, through the program's
// loop, whose TranslateMessage makes the character; then `painted` is painted.
inline void keystroke(HWND edit, HWND painted, WPARAM key) {
    PostMessageW(edit, WM_KEYDOWN, key, 1);
    PostMessageW(edit, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    settleAndPaint(painted);
}

inline void closeBenchWindow(StartOutcome& started) {
    if (HWND window = mainWindowHandle()) PostMessageW(window, WM_CLOSE, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) processLoopMessage(message);
    endProgram(started);
}

}  // namespace viewer::bench
