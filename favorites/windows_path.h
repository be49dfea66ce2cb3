// Lexical operations on whole Windows paths held as UTF-16 text: splitting
// into root and elements, normal form and relative paths, for the favorites
// library's names and link checks. The separator, root-name, file-name and join rules
// they build on are in core/windows_path.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/windows_path.h"

namespace viewer {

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
