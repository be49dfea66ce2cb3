// The real main window for the benchmarks that time it under Wine: closed
// through the program's own loop, so its results and timers are handled as
// in use.
#pragma once

#include <windows.h>

#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/startup.h"

namespace viewer::bench {

inline void closeBenchWindow(StartOutcome& started) {
    if (HWND window = mainWindowHandle()) PostMessageW(window, WM_CLOSE, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) processLoopMessage(message);
    endProgram(started);
}

}  // namespace viewer::bench
