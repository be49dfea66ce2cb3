/*
 * Answers the path code's questions with the Windows API: the current folder, links and their
 * targets, whether two names are the same, how a name is really spelled, and where the default
 * index lies. Paths come in and go out as WTF-8 and are turned into UTF-16 around the wide calls.
 */
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "archive/archive_paths.h"
#include "archive/wtf8.h"

namespace viewer {

std::string currentFolder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> buffer(needed + 1);
    // The first call counts the terminating null, this one does not: for "C:\a" they give 5 and 4.
    // A result that does not fit means the folder changed to a longer one in between.
    const DWORD n = needed ? GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data()) : 0;
    if (n == 0 || n >= buffer.size()) throw std::runtime_error("現在のフォルダーがわかりません。絶対パスで指定してください。");
    return toWtf8(std::u16string(buffer.data(), buffer.data() + n));
}

namespace {

std::wstring wideOf(const std::string& path) {
    const std::u16string wide = fromWtf8(path);
    return std::wstring(wide.begin(), wide.end());
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

}  // namespace

bool isLinkPath(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wideOf(path).c_str());
    // The failure value has every bit set, so it must be ruled out before the flag is tested. Any
    // reparse point counts as a link here.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<std::string> linkTarget(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder; without FILE_FLAG_OPEN_REPARSE_POINT the link is followed.
    HANDLE raw = CreateFileW(wideOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // CreateFileW fails with INVALID_HANDLE_VALUE, not null, so this comes before the unique_ptr,
    // which would try to close it.
    if (raw == INVALID_HANDLE_VALUE) return std::nullopt;
    std::unique_ptr<void, HandleCloser> handle(raw);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(raw, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return std::nullopt;
        // On success n is the length without the null; when the buffer is too small it is the size
        // needed, so the loop grows the buffer and asks again.
        if (n < buffer.size()) {
            std::wstring_view name(buffer.data(), n);
            // \\?\UNC\server\share\a becomes \\server\share\a. This form is tested first because
            // it also starts with the shorter prefix below.
            if (name.starts_with(L"\\\\?\\UNC\\")) {
                std::u16string out = u"\\\\";
                out.append(name.begin() + 8, name.end());
                return toWtf8(out);
            }
            if (name.starts_with(L"\\\\?\\")) name.remove_prefix(4);
            return toWtf8(std::u16string(name.begin(), name.end()));
        }
        buffer.resize(n + 1);
    }
}

// Compares by code unit without regard to case or locale: "A.png" and "a.PNG" are the same name.
bool sameFileName(std::string_view a, std::string_view b) {
    const std::u16string wa = fromWtf8(a);
    const std::u16string wb = fromWtf8(b);
    return CompareStringOrdinal(reinterpret_cast<LPCWCH>(wa.data()), static_cast<int>(wa.size()), reinterpret_cast<LPCWCH>(wb.data()),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

std::string systemSpelling(std::string path, std::size_t root) {
    // A drive is found as "d:" too; Windows writes its letter upper-case.
    if (root >= 2 && path[1] == ':' && path[0] >= 'a' && path[0] <= 'z') path[0] = static_cast<char>(path[0] - 'a' + 'A');
    std::u16string wide = fromWtf8(path);
    // `root` counts bytes, while the loop counts UTF-16 units; they differ when a server or share
    // name is not ASCII.
    const std::size_t wideRoot = fromWtf8(std::string_view(path).substr(0, root)).size();
    // Each part as its folder lists it (the listing names a link itself, not
    // what it leads to); from the first part that is not there, as typed.
    std::size_t start = wideRoot;
    while (start < wide.size()) {
        std::size_t end = wide.find(u'\\', start);
        if (end == std::u16string::npos) end = wide.size();
        const std::u16string_view part(wide.data() + start, end - start);
        // A wildcard would list other names; such a name cannot exist anyway.
        if (part.find_first_of(u"*?") != std::u16string_view::npos) break;
        const std::wstring prefix(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(end));
        WIN32_FIND_DATAW entry{};
        HANDLE found = FindFirstFileExW(prefix.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
        if (found == INVALID_HANDLE_VALUE) break;
        FindClose(found);
        // The listed name: another letter case, or the long name of an 8.3 alias.
        const std::wstring_view name(entry.cFileName);
        // The name may change length: PROGRA~1 has 8 units, "Program Files" 13. So `start` moves
        // on by the new name, not to `end`, which is now stale; after the last part it passes the
        // end and stops the loop.
        wide.replace(start, part.size(), std::u16string(name.begin(), name.end()));
        start += name.size() + 1;
    }
    return toWtf8(wide);
}

std::optional<std::string> defaultArchivePath() {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
        CoTaskMemFree(folder);
        return std::nullopt;
    }
    // This only views the shell's memory, so `out` must be made before the memory is freed.
    const std::wstring_view wide(folder);
    std::string out = toWtf8(std::u16string(wide.begin(), wide.end()));
    CoTaskMemFree(folder);
    return out + "\\Tarnwick\\archive.sqlite";
}

}  // namespace viewer
