// Drives a running Tarnwick.exe for tools/screenshot.sh. Started inside the
// same Wine desktop as the program (which "explorer /desktop" gives only to
// programs it starts, and it returns at once), so it talks to the script
// through files in a folder:
//   screenshot_driver FOLDER SECONDS [WIDTHxHEIGHT]
// waits until the window has read its image, gives it a client area of
// WIDTH x HEIGHT pixels when asked, writes rect.txt ("WIDTHxHEIGHT+X+Y") and
// ready-0, waits for done-0; opens the viewer and, when it opened, writes
// rect-v.txt; writes ready-v and waits for done-v; shows the favorites tab,
// writes ready-1, waits for done-1, closes the window and writes finished.
// A failure writes failed with the reason.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "app/control_ids.h"

namespace {

constexpr wchar_t kLoadingStatus[] = L"画像と生成情報を読み取り中…";
constexpr DWORD kSettleMs = 400;  // the last layout pass and repaint after a change

std::wstring folder;
ULONGLONG deadline = 0;

std::wstring statusText(HWND window) {
    wchar_t buffer[512] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(GetDlgItem(window, viewer::kIdStatus), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 2000, &ignored);
    return buffer;
}

HWND mainWindow() {
    HWND window = FindWindowW(L"TarnwickWindow", nullptr);
    return window && IsWindowVisible(window) ? window : nullptr;
}

void writeFile(const wchar_t* name, const std::string& content) {
    const std::wstring path = folder + L"\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

int fail(const std::string& reason) {
    writeFile(L"failed", reason);
    return 1;
}

bool waitFor(const wchar_t* name) {
    const std::wstring path = folder + L"\\" + name;
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() > deadline) return false;
        Sleep(50);
    }
    return true;
}

HWND waitLoaded() {
    while (GetTickCount64() < deadline) {
        HWND window = mainWindow();
        if (window && statusText(window) != kLoadingStatus) {
            Sleep(kSettleMs);
            return window;
        }
        Sleep(50);
    }
    return nullptr;
}

std::string cropOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    char crop[64];
    std::snprintf(crop, sizeof(crop), "%ldx%ld+%ld+%ld", rect.right - rect.left, rect.bottom - rect.top, rect.left,
                  rect.top);
    return crop;
}

void setClientSize(HWND window, int width, int height) {
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    SetWindowPos(window, nullptr, 0, 0, width + (outer.right - outer.left) - client.right,
                 height + (outer.bottom - outer.top) - client.bottom, SWP_NOZORDER | SWP_NOMOVE);
}

HWND waitViewer() {
    const ULONGLONG limit = GetTickCount64() + 5000;
    while (GetTickCount64() < limit) {
        HWND viewerWindow = FindWindowW(L"TarnwickViewer", nullptr);
        if (viewerWindow && IsWindowVisible(viewerWindow)) {
            Sleep(kSettleMs);
            return viewerWindow;
        }
        Sleep(50);
    }
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    folder = argv[1];
    deadline = GetTickCount64() + static_cast<ULONGLONG>(_wtoi(argv[2])) * 1000;

    HWND window = waitLoaded();
    if (!window) return fail("no loaded window in time");
    int width = 0;
    int height = 0;
    if (argc > 3 && std::swscanf(argv[3], L"%dx%d", &width, &height) == 2) {
        setClientSize(window, width, height);
        Sleep(kSettleMs);
    }
    writeFile(L"rect.txt", cropOf(window));
    writeFile(L"ready-0", "");
    if (!waitFor(L"done-0")) return fail("no screenshot of tab 0 in time");

    // The hidden "拡大" button's command opens the viewer when there is a preview.
    PostMessageW(window, WM_COMMAND, viewer::kIdZoomButton, 0);
    if (HWND viewerWindow = waitViewer()) {
        writeFile(L"rect-v.txt", cropOf(viewerWindow));
        writeFile(L"ready-v", "");
        if (!waitFor(L"done-v")) return fail("no screenshot of the viewer in time");
        SendMessageW(viewerWindow, WM_CLOSE, 0, 0);
        Sleep(kSettleMs);
    } else {
        writeFile(L"ready-v", "");
        if (!waitFor(L"done-v")) return fail("no answer after the viewer step");
    }

    SendMessageW(window, WM_COMMAND, viewer::kCmdSwitchTab, 0);
    Sleep(kSettleMs);
    writeFile(L"ready-1", "");
    if (!waitFor(L"done-1")) return fail("no screenshot of tab 1 in time");

    PostMessageW(window, WM_CLOSE, 0, 0);
    writeFile(L"finished", "");
    return 0;
}
