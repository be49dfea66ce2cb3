// Start-up of the program, from the arguments to a shown main window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/loader.h"
#include "core/com_apartment.h"

namespace viewer {

struct StartOutcome {
    HWND mainWindow = nullptr;  // null when the program ends without a window
    int exitCode = 0;           // meaningful when mainWindow is null
    ComApartment apartment;     // the user-interface thread's, while the window lives
};

// Everything before the message loop: DPI awareness, arguments, hand-over to a
// running copy, COM, folders, settings, classes, the placed main window and
// the command-line image. COM stays initialised while a window was made: the
// outcome holds the apartment until endProgram.
// `readers` is what the loading thread reads with; tests hand in their own,
// the program the real ones.
StartOutcome startProgram(HINSTANCE instance, int showCmd, const std::vector<std::u16string>& args,
                          LoaderReaders readers = {});
// Leaves the apartment start-up entered; `started` holds nothing afterwards.
void endProgram(StartOutcome& started);

// The whole life of the process: the body of wWinMain.
int runProgram(HINSTANCE instance, int showCmd);

}  // namespace viewer
