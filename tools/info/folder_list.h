// What tarnwick-info finds in a folder: the names and kinds of its entries,
// one level at a time, each sub-folder opened from the folder it was listed
// in. Links to folders are reported as such and never entered, so a walk over
// a tree of links cannot loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tools/info/path_name.h"

namespace viewer {

inline constexpr const char* kFolderCannotOpenMessage = "フォルダーを開けません。場所とアクセス権を確認してください。";

enum class EntryKind : unsigned char {
    File,    // a file, or a link to one
    Folder,  // a folder itself, not a link to one
    Other,   // a link to a folder, a dangling link, a device, a pipe
};

struct FolderEntry {
    PathName name;
    EntryKind kind;
    bool throughLink = false;  // a link to a file, followed when the file is opened
};

// A folder that was listed, as the files found in it refer to it afterwards.
struct WalkedFolder {
    PathName path;  // as named, or joined below the folder named: what its files' paths start with
#ifndef _WIN32
    // The chain the folder is opened again by: from the folder named on the
    // command line, one name at a time without following links, and checked
    // to be the folder listed, so nothing put in its place is read instead.
    std::shared_ptr<const WalkedFolder> parent;  // null for the folder named
    PathName name;                               // in the parent; the path itself for the folder named
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
#endif
};

// The platform's open folder, which sub-folders are opened from.
struct FolderHandle;

struct OpenFolder {
    std::shared_ptr<const WalkedFolder> folder;
    std::vector<FolderEntry> entries;  // in the order the file system gives them, without "." and ".."
    std::shared_ptr<const FolderHandle> handle;
};

// The folder named on the command line (a link to a folder named there is
// followed), listed. Raises std::runtime_error(kFolderCannotOpenMessage) when
// it cannot be listed.
OpenFolder openTopFolder(PathView path);

// The sub-folder `entry` of `parent`, opened from the folder listed (POSIX:
// openat without following a link) and listed. Nothing when the entry is no
// folder any more, as when it was swapped for a link after `parent` was
// listed. Raises std::runtime_error(kFolderCannotOpenMessage) when it cannot be listed.
std::optional<OpenFolder> openSubFolder(const OpenFolder& parent, const FolderEntry& entry);

// Whether `path` names a folder, following a link given as the path itself.
bool isFolder(PathView path);

}  // namespace viewer
