// A window's state is owned by the window: handed over in WM_NCCREATE,
// reached through GWLP_USERDATA, and taken back in WM_NCDESTROY, the last
// message the window gets. These keep the casts and the hand-over in one
// place so that no window procedure can leak or double-free its state.
#pragma once

#include <windows.h>

#include <memory>

namespace viewer {

template <class State>
State* windowState(HWND window) {
    return reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The window owns `state` from here on; the pointer stays valid until
// takeWindowState.
template <class State>
State* giveWindowState(HWND window, std::unique_ptr<State> state) {
    State* held = state.release();
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(held));
    return held;
}

// Null when the window holds none (WM_NCCREATE refused, or taken already).
template <class State>
[[nodiscard]] std::unique_ptr<State> takeWindowState(HWND window) {
    std::unique_ptr<State> state(windowState<State>(window));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return state;
}

// CREATESTRUCTW::lpCreateParams of WM_NCCREATE / WM_CREATE, as the type the
// window's creator handed.
template <class Param>
const Param* createParam(LPARAM createStruct) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(createStruct);
    return create ? static_cast<const Param*>(create->lpCreateParams) : nullptr;
}

}  // namespace viewer
