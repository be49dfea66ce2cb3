// Window classes of the program, each described by its few settings and
// registered through one function.
#pragma once

#include <windows.h>

namespace viewer {

struct WindowClassDef {
    const wchar_t* name;
    WNDPROC procedure;
    UINT style = 0;
    const wchar_t* cursor = IDC_ARROW;  // a system cursor
    HBRUSH background = nullptr;        // null: the window paints its whole client area
};

// Registers the class in `instance`. A class registered earlier by this
// process counts as registered: tests start the program many times in one
// process. False when the system refuses it for any other reason.
bool registerWindowClass(HINSTANCE instance, const WindowClassDef& def);

}  // namespace viewer
