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
    // Of an image: its sidecar as listed beside it (metadata/sidecar_files.h,
    // the first of STEM.txt and STEM.swarm.json that is a regular file), by
    // the folder's listing alone.
    std::optional<FileStamp> sidecar;
};

struct FolderWalk {
    std::vector<WalkedFile> files;
    std::vector<WalkedFile> sidecars;  // the regular files named as sidecars are, until attachSidecars
    std::vector<std::string> unlisted;  // folders that could not be listed
};

// Every .png, .jpg, .jpeg and .webp file (any letter case) below `folder`,
// recursively. Links to folders are not entered; a link to a file counts,
// with the stamp of the file it names.
FolderWalk walkImages(const std::string& folder);

// Whether a name ends as a sidecar's does (".txt", ".swarm.json").
bool hasSidecarSuffix(std::string_view name);

// Gives each image of `walk.files` the stamp of its first sidecar among
// `walk.sidecars`, by name; on Windows names match in any ASCII letter case,
// as the file system opens them.
void attachSidecars(FolderWalk& walk);

// The stamp of the first sidecar beside an image named by itself: a regular
// file, not a link.
std::optional<FileStamp> sidecarStampBeside(const std::string& imagePath);

// The stamp of a regular file at `path`, not through a link.
std::optional<FileStamp> regularFileStamp(const std::string& path);

enum class PathKind { Missing, Folder, File };
// What `path` names, following a link given as the path itself.
PathKind pathKind(const std::string& path);
std::optional<FileStamp> fileStamp(const std::string& path);

// Whether the name ends in one of the image extensions.
bool hasImageExtension(std::string_view name);

}  // namespace viewer
