// The main window's procedure and the ways the start-up code and the message
// loop find the window's state. Everything here runs on the UI thread.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

#include "app/main_children.h"
#include "app/main_state.h"
#include "app/single_instance.h"

namespace viewer {

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The state of a main window of this process (null for any other window, or
// before WM_NCCREATE and after WM_NCDESTROY).
MainWindowState* mainWindowStateOf(HWND window);
// This process's main window while it exists; there is at most one.
HWND mainWindowHandle();

// Runs a handler inside the guard every window procedure uses: a raised
// user-facing error is reported and the call returns false.
// Opens an image in the main window as a drop would, inside the guard.
void openImageInWindow(HWND window, const std::u16string& path);

template <typename Handler>
bool runGuarded(MainWindowState& state, Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        reportError(state, error);
        return false;
    }
}

}  // namespace viewer
