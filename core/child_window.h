// Child controls described as data and created with the program's font.
// Every window of the program builds its controls from such tables.
#pragma once

#include <windows.h>

#include "core/units.h"

namespace viewer {

inline constexpr char kControlCreateFailedMessage[] = "画面の部品を作れません。";
// EM_LIMITTEXT for every edit: room for the longest embedded text the readers accept (3 x 4 Mi).
inline constexpr LPARAM kEditTextLimit = 12 * kMiB;

using AfterCreate = void (*)(HWND);

struct ControlDef {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle = 0;
    AfterCreate afterCreate = nullptr;  // columns, list entries, cue banners
    const void* createParam = nullptr;  // CREATESTRUCTW::lpCreateParams, read by the control only
};

// WS_CHILD | WS_VISIBLE are added, and WS_EX_CLIENTEDGE and the text limit
// for an "EDIT". A null font leaves the control its class's own font.
// Raises "画面の部品を作れません。" when the control cannot be made.
HWND createChildControl(HWND parent, const ControlDef& def, HFONT font);

}  // namespace viewer
