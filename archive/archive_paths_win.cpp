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
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<std::string> linkTarget(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder; without FILE_FLAG_OPEN_REPARSE_POINT the link is followed.
    HANDLE raw = CreateFileW(wideOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return std::nullopt;
    std::unique_ptr<void, HandleCloser> handle(raw);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(raw, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            std::wstring_view name(buffer.data(), n);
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

bool sameFileName(std::string_view a, std::string_view b) {
    const std::u16string wa = fromWtf8(a);
    const std::u16string wb = fromWtf8(b);
    return CompareStringOrdinal(reinterpret_cast<LPCWCH>(wa.data()), static_cast<int>(wa.size()), reinterpret_cast<LPCWCH>(wb.data()),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

std::optional<std::string> defaultArchivePath() {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
        CoTaskMemFree(folder);
        return std::nullopt;
    }
    const std::wstring_view wide(folder);
    std::string out = toWtf8(std::u16string(wide.begin(), wide.end()));
    CoTaskMemFree(folder);
    return out + "\\Tarnwick\\archive.sqlite";
}

}  // namespace viewer
