#include "favorites/win32_files.h"

#include <filesystem>
#include <vector>

namespace viewer {

namespace {

std::filesystem::path nativePath(std::u16string_view path) {
    return std::filesystem::path(wideString(path));
}

}  // namespace

void throwFileSystemError(const char* operation, std::u16string_view path, std::error_code error) {
    throw std::filesystem::filesystem_error(operation, nativePath(path), error);
}

std::u16string fullPathName(std::u16string_view path) {
    if (path.empty()) return {};
    const std::u16string input(path);
    // The first call measures (the size includes the terminator); a second
    // call can still report more when the current directory changed between.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(wide(input), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) {
            throwFileSystemError("absolute", path, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
        }
        if (length < buffer.size()) return fromWide(buffer.data(), length);
        buffer.resize(length);
    }
}

bool pathExists(std::u16string_view path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(nativePath(path), error);
    // exists() clears the error when the file or a folder on its way is
    // missing; what remains is a real failure such as a denied access.
    if (error) throwFileSystemError("exists", path, error);
    return exists;
}

bool isReparsePoint(std::u16string_view path) {
    const DWORD attributes = GetFileAttributesW(wide(std::u16string(path)));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace viewer
