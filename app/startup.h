// Start-up of the program, from the arguments to a shown main window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/loader.h"

namespace viewer {

struct StartOutcome {
    HWND mainWindow = nullptr;  // null when the program ends without a window
    int exitCode = 0;           // meaningful when mainWindow is null
};

// Everything before the message loop: DPI awareness, arguments, hand-over to a
// running copy, COM, folders, settings, classes, the placed main window and
// the command-line image. COM stays initialised while a window was made; the
// caller balances it with endProgram.
// `readers` is what the loading thread reads with; tests hand in their own,
// the program the real ones.
StartOutcome startProgram(HINSTANCE instance, int showCmd, const std::vector<std::u16string>& args,
                          LoaderReaders readers = {});
void endProgram();

// The whole life of the process: the body of wWinMain.
int runProgram(HINSTANCE instance, int showCmd);

}  // namespace viewer
