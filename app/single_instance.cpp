/*
 * Finds a copy that is already running by its window class and passes it an image path in a
 * WM_COPYDATA message, whose bytes the receiving side checks before reading them as text. The
 * sender's length counts the closing NUL because the receiver insists on one.
 */
#include "app/single_instance.h"

#include "core/win_text.h"

namespace viewer {

HWND findRunningInstance() {
    return FindWindowW(kMainWindowClass, nullptr);
}

bool handOverToRunningInstance(HWND running, const std::u16string& path) {
    COPYDATASTRUCT copy{};
    copy.dwData = kCopyDataOpenImage;
    copy.cbData = static_cast<DWORD>((path.size() + 1) * sizeof(char16_t));
    copy.lpData = const_cast<char16_t*>(path.c_str());
    DWORD_PTR answer = 0;
    // Zero from the call means failure or a timeout; zero in `answer` means the window did not
    // accept the path.
    const LRESULT sent = SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                             SMTO_ABORTIFHUNG, kHandOverTimeoutMs, &answer);
    return sent != 0 && answer != 0;
}

void activateRunningInstance(HWND running) {
    ShowWindow(running, SW_RESTORE);
    SetForegroundWindow(running);
}

std::optional<std::u16string> imagePathFromCopyData(ULONG_PTR dwData, const void* data, DWORD bytes) {
    if (dwData != kCopyDataOpenImage || data == nullptr) return std::nullopt;
    if (bytes % 2 != 0 || bytes < 2 || bytes > kMaxCopyDataBytes) return std::nullopt;
    const auto* units = static_cast<const char16_t*>(data);
    const std::size_t count = bytes / 2;
    if (units[count - 1] != u'\0') return std::nullopt;
    return std::u16string(units);  // up to the first NUL, which exists
}

}  // namespace viewer
