/*
 * Writes a file in one call and deletes a folder depth first through Win32 calls.
 */
#include "testing/files_win.h"

#include <windows.h>

#include "core/win_text.h"
#include "core/windows_path.h"

namespace viewer::test {

bool writeWholeFile(const std::u16string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    // A short write counts as failure too, even when WriteFile itself reports success.
    return ok && written == bytes.size();
}

void removeTree(const std::u16string& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(wide(joinWindowsPath(folder, u"*")), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::u16string name = fromWide(entry.cFileName);
            // Without this skip the recursion would enter the same folder again, and its parent.
            if (name == u"." || name == u"..") continue;
            const std::u16string path = joinWindowsPath(folder, name);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                DeleteFileW(wide(path));
            }
        } while (FindNextFileW(find, &entry));
        // An open search handle can keep the folder in place, so it is closed first.
        FindClose(find);
    }
    // Succeeds only on an empty folder, so it comes last.
    RemoveDirectoryW(wide(folder));
}

}  // namespace viewer::test
