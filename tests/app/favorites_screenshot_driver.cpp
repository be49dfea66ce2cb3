// Drives a running Tarnwick.exe for tools/screenshot-favorites.sh, talking to
// the script through files in a folder (see screenshot_driver.cpp):
//   favorites_screenshot_driver FOLDER SECONDS
// waits for the loaded window, shows the favorites tab and writes wide.txt
// (the crop "WIDTHxHEIGHT+X+Y") and ready-wide; after done-wide makes the
// window narrow (below 900 DIP) and writes narrow.txt and ready-narrow; after
// done-narrow goes back to the image tab, opens the registration dialog and
// writes dialog.txt and ready-dialog; after done-dialog cancels the dialog,
// closes the window and writes finished. A failure writes failed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/control_ids.h"

namespace {

constexpr wchar_t kLoadingStatus[] = L"画像と生成情報を読み取り中…";
constexpr DWORD kSettleMs = 600;
// Narrow: below the 900 DIP where the category list becomes a drop-down.
constexpr int kNarrowWidth = 860;
constexpr int kNarrowHeight = 720;

std::wstring folder;
ULONGLONG deadline = 0;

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

std::wstring statusText(HWND window) {
    wchar_t buffer[512] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(GetDlgItem(window, viewer::kIdStatus), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 2000, &ignored);
    return buffer;
}

HWND waitLoaded() {
    while (GetTickCount64() < deadline) {
        HWND window = FindWindowW(L"TarnwickWindow", nullptr);
        if (window && IsWindowVisible(window) && statusText(window) != kLoadingStatus) {
            Sleep(kSettleMs);
            return window;
        }
        Sleep(50);
    }
    return nullptr;
}

void writeCrop(const wchar_t* name, HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    char crop[64];
    std::snprintf(crop, sizeof(crop), "%ldx%ld+%ld+%ld", rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top);
    writeFile(name, crop);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    folder = argv[1];
    deadline = GetTickCount64() + static_cast<ULONGLONG>(_wtoi(argv[2])) * 1000;

    HWND window = waitLoaded();
    if (!window) return fail("no loaded window in time");
    SendMessageW(window, WM_COMMAND, viewer::kCmdSwitchTab, 0);
    Sleep(kSettleMs);
    writeCrop(L"wide.txt", window);
    writeFile(L"ready-wide", "");
    if (!waitFor(L"done-wide")) return fail("no wide screenshot in time");

    const UINT dpi = GetDpiForWindow(window);
    SetWindowPos(window, nullptr, 0, 0, MulDiv(kNarrowWidth, dpi, 96), MulDiv(kNarrowHeight, dpi, 96),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Sleep(kSettleMs);
    writeCrop(L"narrow.txt", window);
    writeFile(L"ready-narrow", "");
    if (!waitFor(L"done-narrow")) return fail("no narrow screenshot in time");

    SendMessageW(window, WM_COMMAND, viewer::kCmdSwitchTab, 0);
    // The dialog runs its own loop inside the command, so it is posted.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(viewer::kIdRegister, BN_CLICKED), 0);
    HWND dialog = nullptr;
    while (!dialog && GetTickCount64() < deadline) {
        Sleep(50);
        HWND found = FindWindowW(L"TarnwickRegistration", nullptr);
        if (found && IsWindowVisible(found)) dialog = found;
    }
    if (!dialog) return fail("the registration dialog did not open");
    Sleep(kSettleMs);
    writeCrop(L"dialog.txt", dialog);
    writeFile(L"ready-dialog", "");
    if (!waitFor(L"done-dialog")) return fail("no dialog screenshot in time");

    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    Sleep(kSettleMs);
    PostMessageW(window, WM_CLOSE, 0, 0);
    writeFile(L"finished", "");
    return 0;
}
