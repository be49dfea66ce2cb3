// Paths as the archive keeps them: the bytes the file system gave on POSIX,
// the WTF-8 form of the UTF-16 name on Windows (archive/wtf8.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace viewer {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

std::filesystem::path fsPath(const std::string& path);

// `path` made absolute against `currentFolder` with "." and ".." folded by
// their names alone (links are not resolved), without a trailing separator
// (a root keeps its own: "/", "D:\").
std::string absoluteArchivePath(const std::string& path, const std::string& currentFolder);

// `path` made absolute against the current folder with ".." resolved as the
// file system resolves it: after a link (a junction on Windows) to the parent
// of what it names, elsewhere and where the path does not exist by the name.
// Raises std::runtime_error when the process has no current folder.
std::string resolvedArchivePath(const std::string& path);

// The process's current folder in the archive's form; raises
// std::runtime_error when it has none (it was deleted).
std::string currentFolder();

// The root part of an absolute path ("/", "C:\", "\\server\share\"), or 0.
std::size_t rootLength(std::string_view path);

// Whether `path` lies below `folder` (not the folder itself).
bool isBelowFolder(std::string_view path, std::string_view folder);

// What a path that cannot be reached is: gone, when its parent folder can be
// listed and does not hold it; else out of reach (an unplugged drive, an
// offline share, a folder it cannot enter), and its images are kept.
enum class Absence { Gone, OutOfReach };
Absence absenceOf(const std::string& path);

// The default index file: %LOCALAPPDATA%\Tarnwick\archive.sqlite on Windows,
// $XDG_DATA_HOME/tarnwick/archive.sqlite (~/.local/share/tarnwick/) elsewhere;
// nothing when neither the variable nor a home folder is known.
std::optional<std::string> defaultArchivePath();

}  // namespace viewer
