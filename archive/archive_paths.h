// Paths as the archive keeps them: the bytes the file system gave on POSIX,
// the WTF-8 form of the UTF-16 name on Windows (archive/wtf8.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace viewer {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

std::filesystem::path fsPath(const std::string& path);

// `path` made absolute against `currentFolder` with "." and ".." folded by
// their names alone (links are not resolved), without a trailing separator.
std::string absoluteArchivePath(const std::string& path, const std::string& currentFolder);

// The process's current folder in the archive's form.
std::string currentFolder();

// The default index file: %LOCALAPPDATA%\Tarnwick\archive.sqlite on Windows,
// $XDG_DATA_HOME/tarnwick/archive.sqlite (~/.local/share/tarnwick/) elsewhere;
// nothing when neither the variable nor a home folder is known.
std::optional<std::string> defaultArchivePath();

}  // namespace viewer
