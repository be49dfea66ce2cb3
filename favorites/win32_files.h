// The Win32 side of the favorites library: UTF-16 at the API boundary, owned
// handles, and the few file-system queries the checks and the save share.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace viewer {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is shared between wchar_t and char16_t");

inline const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline std::u16string fromWide(const wchar_t* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

// A file handle closed on every path.
class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void reset() {
        if (*this) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// A directory enumeration from FindFirstFileExW, closed with FindClose.
class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (*this) FindClose(handle_);
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Raises std::filesystem::filesystem_error for `operation` ("absolute",
// "exists", "create_directories") with the path and the system's error.
[[noreturn]] void throwFileSystemError(const char* operation, std::u16string_view path, std::error_code error);

// GetFullPathNameW; an empty path stays empty. Raises the error "absolute".
std::u16string fullPathName(std::u16string_view path);

// Whether the path exists, following links. Absence of the file or of a
// folder on its way is "false"; any other failure raises the error "exists".
bool pathExists(std::u16string_view path);

// True when the path exists and carries FILE_ATTRIBUTE_REPARSE_POINT (a
// symbolic link, junction or mount point). The query does not follow links.
bool isReparsePoint(std::u16string_view path);

}  // namespace viewer
