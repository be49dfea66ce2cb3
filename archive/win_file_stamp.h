// Sizes and times of Windows files in the archive's units, and a handle to
// a file opened for reading its stamp or its bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "archive/folder_walk.h"
#include "core/unique_handle.h"

namespace viewer {

// 100 ns ticks since 1601 to nanoseconds since 1970.
inline std::int64_t unixNanoseconds(FILETIME time) {
    constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;
    const std::int64_t ticks = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - kTicksFrom1601To1970) * 100;
}

inline FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {(static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, unixNanoseconds(info.ftLastWriteTime)};
}

// Opens the file or folder a path names, following links; shared with every
// other reader and writer, as the loader opens images.
UniqueHandle openForStamp(const std::string& path, DWORD access);

}  // namespace viewer
