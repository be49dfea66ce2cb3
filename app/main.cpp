// Entry point of Tarnwick.exe. Kept thin: the program lives in the app library
// so that tests can start the real main window in-process.
#include <windows.h>

#include "app/startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCmd) {
    return viewer::runProgram(instance, showCmd);
}
