/*
 * Asks Windows for the process's folder and the user's local data folder, converting both from
 * UTF-16 to WTF-8.
 */
#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "archive/archive_paths.h"
#include "archive/wtf8.h"

namespace viewer {

std::string currentFolder() {
    std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr) + 1);
    // The sizing call counts the terminator, this one does not, so n marks the end of the text.
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    return toWtf8(std::u16string(buffer.data(), buffer.data() + n));
}

std::optional<std::string> defaultArchivePath() {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
        CoTaskMemFree(folder);
        return std::nullopt;
    }
    const std::wstring_view wide(folder);
    std::string out = toWtf8(std::u16string(wide.begin(), wide.end()));
    // `wide` only views this memory, so it is freed after the conversion.
    CoTaskMemFree(folder);
    return out + "\\Tarnwick\\archive.sqlite";
}

}  // namespace viewer
