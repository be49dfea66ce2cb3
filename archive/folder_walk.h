// What the archive asks of a path it is given, beside core's walk of the
// folders below it, and the form it keeps a walked path in.
#pragma once

#include <optional>
#include <string>

#include "core/file_stamp.h"
#include "core/path_name.h"

namespace viewer {

enum class PathKind { Missing, Folder, File };
// What `path` names, following a link given as the path itself.
PathKind pathKind(const std::string& path);
// The size and time of the file `path` names, without opening it; nothing
// for a folder or what is not there.
std::optional<FileStamp> fileStamp(const std::string& path);

// The stamp of the first sidecar beside an image named by itself
// (metadata/sidecar_files.h): a regular file, not a link.
std::optional<FileStamp> sidecarStampBeside(const std::string& imagePath);

// A path as the system names it and as the archive keeps it: the same bytes
// on POSIX, UTF-16 and its WTF-8 on Windows.
std::string archivePathOf(PathView path);
PathName nativePathOf(const std::string& path);

}  // namespace viewer
