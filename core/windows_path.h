// Windows path text held as UTF-16, read lexically: drive letters, UNC names,
// the \\?\ prefix, backslash and slash both as separators. Nothing here
// touches the file system, so the rules behave the same in every build.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer {

bool isPathSeparator(char16_t c);

// Length of the root name at the start of `text`, as the Windows path library
// splits it: a drive "X:", a device or long-path prefix "\\?\", "\\.\" or
// "\??\" (the prefix alone; what follows are ordinary elements), or a UNC
// server "\\server"; 0 when there is none.
std::size_t windowsRootNameLength(std::u16string_view text);

// Text after the last separator (and after a root name such as "C:"); empty
// for a path ending in a separator and for a bare root.
std::u16string pathFileName(std::u16string_view text);

// `folder` and `name` joined by one backslash. None is added after a
// separator, to an empty folder, or after a bare drive: "C:" + "x" is the
// drive-relative "C:x", not the root-relative "C:\x".
std::u16string joinWindowsPath(std::u16string_view folder, std::u16string_view name);

}  // namespace viewer
