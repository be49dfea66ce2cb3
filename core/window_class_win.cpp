/*
 * Fills a WNDCLASSEXW from a definition, zero where the definition has no setting, and registers
 * it.
 */
#include "core/window_class.h"

namespace viewer {

bool registerWindowClass(HINSTANCE instance, const WindowClassDef& def) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = def.style;
    wc.lpfnWndProc = def.procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, def.cursor);
    wc.hbrBackground = def.background;
    wc.lpszClassName = def.name;
    // The error code is read only after a zero result, when it belongs to this call.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace viewer
