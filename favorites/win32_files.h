// The Win32 side of the favorites library: owned handles, and the few
// file-system queries the checks and the save share.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

#include "core/find_handle.h"
#include "core/unique_handle.h"
#include "core/win_text.h"

namespace viewer {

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
