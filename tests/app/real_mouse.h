// The mouse and keyboard as a user works them: input through SendInput,
// which Wine and Windows route to the window under the pointer (and through
// its tooltips) or to the menu shown, unlike messages sent to a window by hand.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/win_text.h"
#include "testing/harness.h"

namespace viewer::test {

// Puts the pointer at a point of `window`'s client area.
inline void moveMouseTo(HWND window, POINT client) {
    POINT screen = client;
    ClientToScreen(window, &screen);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute positions run from 0 to 65535 across the primary screen.
    input.mi.dx = static_cast<LONG>((screen.x * 65536 + GetSystemMetrics(SM_CXSCREEN) - 1) / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = static_cast<LONG>((screen.y * 65536 + GetSystemMetrics(SM_CYSCREEN) - 1) / GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

inline void clickButton(DWORD down, DWORD up) {
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = down;
    inputs[1].mi.dwFlags = up;
    SendInput(2, inputs, sizeof(INPUT));
}

// The text of the tooltip shown for a tool of `tool`'s (the window the mouse
// is over) once it shows, or "" when none shows within `limit`.
inline std::u16string shownTip(HWND tool, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    struct Search {
        HWND tool;
        std::u16string text;
    } search{tool, {}};
    pumpUntil(
        [&] {
            EnumThreadWindows(
                GetCurrentThreadId(),
                [](HWND w, LPARAM data) {
                    auto& s = *reinterpret_cast<Search*>(data);
                    wchar_t name[64] = {};
                    GetClassNameW(w, name, 64);
                    if (std::wstring_view(name) != TOOLTIPS_CLASSW || !IsWindowVisible(w)) return TRUE;
                    TTTOOLINFOW info{};
                    info.cbSize = sizeof info;
                    if (!SendMessageW(w, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&info)) || info.hwnd != s.tool) return TRUE;
                    wchar_t text[1024] = {};
                    GetWindowTextW(w, text, 1024);
                    s.text = fromWide(text);
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&search));
            return !search.text.empty();
        },
        limit);
    return search.text;
}

inline void pressRealKey(WORD key) {
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// Watches, from a thread of its own, for a popup menu to show (the thread
// that opened it is inside the menu's loop), reads its entries and chooses
// the one at `choose` with the keyboard, as a user would: Down to it, Enter.
class MenuPicker {
public:
    struct Entry {
        std::u16string text;
        bool enabled = false;
    };
    // `shown` runs on the watching thread once the menu is up, before its entry is chosen.
    explicit MenuPicker(int choose, std::function<void()> shown = {})
        : choose_(choose), shown_(std::move(shown)), watcher_([this] { watch(); }) {}
    MenuPicker(const MenuPicker&) = delete;
    MenuPicker& operator=(const MenuPicker&) = delete;
    ~MenuPicker() {
        stop_ = true;
        watcher_.join();
    }
    bool picked() const { return picked_.load(); }
    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    void watch() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            HWND menu = FindWindowW(L"#32768", nullptr);
            const auto handle = menu && IsWindowVisible(menu) ? reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0)) : nullptr;
            if (!handle) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            std::vector<Entry> read;
            for (int i = 0; i < GetMenuItemCount(handle); ++i) {
                wchar_t text[128] = {};
                GetMenuStringW(handle, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
                read.push_back({fromWide(text), !(GetMenuState(handle, static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))});
            }
            {
                std::lock_guard lock(mutex_);
                entries_ = std::move(read);
            }
            if (shown_) shown_();
            for (int i = 0; i <= choose_; ++i) pressRealKey(VK_DOWN);
            pressRealKey(VK_RETURN);
            picked_ = true;
            // A menu the keys did not close would hold the test inside its loop: Esc ends it.
            const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (IsWindowVisible(menu) && std::chrono::steady_clock::now() < closing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (IsWindowVisible(menu)) {
                picked_ = false;
                for (int i = 0; i < 3; ++i) pressRealKey(VK_ESCAPE);
            }
            return;
        }
    }
    int choose_;
    std::function<void()> shown_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> picked_{false};
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::thread watcher_;
};

}  // namespace viewer::test
