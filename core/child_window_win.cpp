/*
 * Creates one control from its table entry, then applies the font, the edit text limit and the
 * entry's own set-up, in that order.
 */
#include "core/child_window.h"

#include <cwchar>
#include <stdexcept>

namespace viewer {

HWND createChildControl(HWND parent, const ControlDef& def, HFONT font) {
    const bool isEdit = std::wcscmp(def.className, L"EDIT") == 0;
    // For a child window the menu argument carries the control's id, hence the cast.
    HWND created = CreateWindowExW(def.exStyle | (isEdit ? WS_EX_CLIENTEDGE : 0), def.className, def.text,
                                   def.style | WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(def.id)), GetModuleHandleW(nullptr),
                                   const_cast<void*>(def.createParam));
    if (!created) throw std::runtime_error(kControlCreateFailedMessage);
    if (font) SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (isEdit) SendMessageW(created, EM_LIMITTEXT, kEditTextLimit, 0);
    // Runs last, so the callback finds the font and limit set and can override them.
    if (def.afterCreate) def.afterCreate(created);
    return created;
}

}  // namespace viewer
