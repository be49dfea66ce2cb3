/*
 * Asks the user through the Win32 message box and common file dialogs, unless a replacement
 * handler is installed. The handler is looked up on every call, so setting or clearing one takes
 * effect at the next question. File dialogs share one routine that picks filter and flags by kind
 * and, for exports, makes the path's extension match the chosen type.
 */
#include "core/ui_hooks.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "core/win_text.h"

namespace viewer {
namespace {

// A function-local static is built on first use, so a setter called during another file's static
// initialisation finds it ready.
MessageBoxHandler& messageBoxHandler() {
    static MessageBoxHandler handler;
    return handler;
}

ChooseFileHandler& chooseFileHandler() {
    static ChooseFileHandler handler;
    return handler;
}

// Long paths are allowed; the dialog writes at most this many code units.
constexpr DWORD kFileDialogBufferUnits = 32768;

// Filter strings are pairs of NUL-terminated texts ending in an empty one.
constexpr wchar_t kOpenFilter[] =
    L"生成画像 (*.png;*.webp;*.jpg;*.jpeg)\0*.png;*.webp;*.jpg;*.jpeg\0すべてのファイル\0*.*\0";
constexpr wchar_t kSaveFilter[] = L"UTF-8 テキスト (*.txt)\0*.txt\0";
// The order matters: runFileDialog takes the second pair as JSON Lines.
constexpr wchar_t kExportFilter[] = L"CSV (*.csv)\0*.csv\0JSON Lines (*.jsonl)\0*.jsonl\0";

// Only `text` is folded, so the suffix must already be lower case: "A.CSV" matches ".csv".
bool endsWithFolded(std::u16string_view text, std::u16string_view lowerSuffix) {
    if (text.size() < lowerSuffix.size()) return false;
    for (std::size_t i = 0; i < lowerSuffix.size(); ++i) {
        char16_t c = text[text.size() - lowerSuffix.size() + i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != lowerSuffix[i]) return false;
    }
    return true;
}

std::u16string runFileDialog(HWND owner, FileDialogKind kind, const std::u16string& initialName,
                             const std::u16string& title) {
    std::vector<wchar_t> buffer(kFileDialogBufferUnits, L'\0');
    // One unit stays for the terminator: a name of 40000 units is cut to 32767, and the
    // zero-filled buffer ends it.
    const std::size_t copied = std::min<std::size_t>(initialName.size(), kFileDialogBufferUnits - 1);
    std::copy_n(wide(initialName), copied, buffer.begin());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kFileDialogBufferUnits;
    dialog.nFilterIndex = 1;
    if (!title.empty()) dialog.lpstrTitle = wide(title);
    BOOL chosen = FALSE;
    if (kind == FileDialogKind::Open) {
        dialog.lpstrFilter = kOpenFilter;
        dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        chosen = GetOpenFileNameW(&dialog);
    } else if (kind == FileDialogKind::Export) {
        dialog.lpstrFilter = kExportFilter;
        dialog.lpstrDefExt = L"csv";
        dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
        chosen = GetSaveFileNameW(&dialog);
        if (!chosen) return {};
        // The type is the one chosen in the dialog, whatever the name was typed with.
        std::u16string path = fromWide(buffer.data());
        // The dialog writes the chosen filter's one-based position back here. With 2, "a.csv"
        // becomes "a.csv.jsonl"; with 1, "A.CSV" stays as it is.
        const std::u16string_view extension = dialog.nFilterIndex == 2 ? u".jsonl" : u".csv";
        if (!endsWithFolded(path, extension)) path += extension;
        return path;
    } else {
        dialog.lpstrFilter = kSaveFilter;
        dialog.lpstrDefExt = L"txt";
        dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
        chosen = GetSaveFileNameW(&dialog);
    }
    // A dialog that fails gives the same empty path as a cancelled one.
    return chosen ? fromWide(buffer.data()) : std::u16string();
}

}  // namespace

void setMessageBoxHandler(MessageBoxHandler handler) {
    messageBoxHandler() = std::move(handler);
}

int showMessageBox(HWND owner, std::u16string_view text, std::u16string_view title, UINT flags) {
    if (messageBoxHandler()) return messageBoxHandler()(owner, text, title, flags);
    // A view need not end in NUL, which MessageBoxW requires.
    const std::u16string textCopy(text);
    const std::u16string titleCopy(title);
    return MessageBoxW(owner, wide(textCopy), wide(titleCopy), flags);
}

void setChooseFileHandler(ChooseFileHandler handler) {
    chooseFileHandler() = std::move(handler);
}

std::u16string chooseFile(HWND owner, FileDialogKind kind, const std::u16string& initialName,
                          const std::u16string& title) {
    // The handler's path is returned untouched, without the extension step an export gets in
    // runFileDialog.
    if (chooseFileHandler()) return chooseFileHandler()(kind, initialName);
    return runFileDialog(owner, kind, initialName, title);
}

}  // namespace viewer
