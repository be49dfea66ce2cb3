// Modal questions and the file dialogs. Each goes through one small function
// that tests can replace, so they can answer without a person at the screen.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace viewer {

using MessageBoxHandler = std::function<int(HWND owner, std::u16string_view text, std::u16string_view title, UINT flags)>;
// An empty handler restores the real MessageBoxW.
void setMessageBoxHandler(MessageBoxHandler handler);
int showMessageBox(HWND owner, std::u16string_view text, std::u16string_view title, UINT flags);

// Export: "CSV (*.csv)" or "JSON Lines (*.jsonl)"; the chosen path ends with
// the chosen type's extension.
enum class FileDialogKind { Open, Save, Export };
using ChooseFileHandler = std::function<std::u16string(FileDialogKind kind, const std::u16string& initialName)>;
// An empty handler restores the common dialogs.
void setChooseFileHandler(ChooseFileHandler handler);
// The chosen path, or empty when the dialog was cancelled. An empty `title`
// leaves the dialog the system's own ("開く", "名前を付けて保存").
std::u16string chooseFile(HWND owner, FileDialogKind kind, const std::u16string& initialName,
                          const std::u16string& title = {});

}  // namespace viewer
