// The main window's procedure, opening an image in it from outside, and the
// guard every handler runs in. Everything here runs on the UI thread.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

#include "app/main_children.h"
#include "app/main_state.h"
#include "app/single_instance.h"

namespace viewer {

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);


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
