// Windows path text held as UTF-16, read lexically: drive letters, UNC names,
// the \\?\ prefix, backslash and slash both as separators; splitting into root
// and elements, normal form and relative paths. Nothing here touches the file
// system, so the rules behave the same in every build.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// A path split the way the Windows path library splits it:
//   C:\a\b      rootName "C:", rootDirectory, elements a, b
//   \\srv\s\a   rootName "\\srv", rootDirectory, elements s, a
//   \\?\C:\a    rootName "\\?", rootDirectory, elements C:, a
//   a\b\        no root, elements a, b and a final empty element (the trailing separator)
struct WindowsPath {
    std::u16string rootName;  // separators in it are backslashes
    bool rootDirectory = false;
    std::vector<std::u16string> elements;
};

WindowsPath parseWindowsPath(std::u16string_view text);
// Joins with backslashes; a final empty element becomes a trailing backslash.
std::u16string formatWindowsPath(const WindowsPath& path);

// "." elements dropped, "name\.." pairs removed, ".." directly under the root
// directory dropped, backslashes only; an empty relative result becomes ".".
WindowsPath lexicallyNormal(const WindowsPath& path);
std::u16string lexicallyNormal(std::u16string_view text);

// The element-wise relative path of `path` from `base`; empty (no root, no
// elements) when the root names differ, when one has a root directory and the
// other not, or when `base` climbs above its own start with "..".
WindowsPath lexicallyRelative(const WindowsPath& path, const WindowsPath& base);

// The file name without its last extension; ".json" is its own stem.
std::u16string pathStem(std::u16string_view text);
// From the last "." of the file name; empty for "." and "..", for a name
// without a dot and for a name whose only dot is its first character.
std::u16string pathExtension(std::u16string_view text);

}  // namespace viewer
