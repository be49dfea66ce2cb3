// The files the archive keeps: the images below a folder with their sizes
// and modification times, found without opening any of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

struct FileStamp {
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds since 1970-01-01 UTC
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct WalkedFile {
    std::string path;
    FileStamp stamp;
};

struct FolderWalk {
    std::vector<WalkedFile> files;
    std::vector<std::string> unlisted;  // folders that could not be listed
};

// Every .png, .jpg, .jpeg and .webp file (any letter case) below `folder`,
// recursively. Links to folders are not entered; a link to a file counts,
// with the stamp of the file it names.
FolderWalk walkImages(const std::string& folder);

enum class PathKind { Missing, Folder, File };
// What `path` names, following a link given as the path itself.
PathKind pathKind(const std::string& path);
std::optional<FileStamp> fileStamp(const std::string& path);

// Whether the name ends in one of the image extensions.
bool hasImageExtension(std::string_view name);

}  // namespace viewer
