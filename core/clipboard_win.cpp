#include "core/clipboard.h"

#include <cstring>
#include <stdexcept>

#include "core/gdi_handles.h"

namespace viewer {
namespace {

// Another program may hold the clipboard for a moment: about 100 ms of retries.
constexpr int kOpenClipboardAttempts = 10;
constexpr DWORD kOpenClipboardRetryMs = 10;

// The text in movable global memory, terminating zero included.
UniqueGlobal clipboardMemory(const std::u16string& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory) throw std::runtime_error("コピー用メモリを確保できません。");
    void* target = GlobalLock(memory.get());
    if (!target) throw std::runtime_error("コピー用メモリを使えません。");
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(memory.get());
    return memory;
}

bool openClipboard(HWND owner) {
    for (int attempt = 1; attempt <= kOpenClipboardAttempts; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(kOpenClipboardRetryMs);
    }
    return false;
}

}  // namespace

void placeOnClipboard(HWND owner, const std::u16string& text) {
    UniqueGlobal memory = clipboardMemory(text);
    if (!openClipboard(owner)) throw std::runtime_error("クリップボードを使用中です。");
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_UNICODETEXT, memory.get()) != nullptr;
    CloseClipboard();
    if (!placed) throw std::runtime_error("コピーできません。");
    memory.release();  // the clipboard owns it now
}

}  // namespace viewer
