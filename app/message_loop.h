// The UI thread's message loop with the main window's keyboard routing.
#pragma once

#include <windows.h>

namespace viewer {

// Handles one message as the loop does: shortcuts of the main window first,
// Escape closing the focused top-level window, then dialog navigation and
// dispatch. Tests pump through it to see what the user would see.
void processLoopMessage(MSG& message);

// Until WM_QUIT (or a GetMessageW failure).
void runMessageLoop();

}  // namespace viewer
