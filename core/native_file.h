// The system calls the file reader and the folder walk stand on, and nothing
// else: each platform half (native_file_posix.cpp, native_file_win.cpp) is
// these calls, and the flow over them (limits, messages, what counts as a
// file, the walk's order and its open folders) is written once above them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/file_stamp.h"
#include "core/path_name.h"

namespace viewer {

// An open file (POSIX: a descriptor; Windows: a handle), closed when destroyed.
struct NativeFile;
struct NativeFileDeleter {
    void operator()(NativeFile* file) const;
};
using NativeFilePtr = std::unique_ptr<NativeFile, NativeFileDeleter>;

// An open folder that entries are opened from (POSIX: a descriptor; Windows:
// its path, since Win32 opens by path), closed when destroyed.
struct NativeFolder;
struct NativeFolderDeleter {
    void operator()(NativeFolder* folder) const;
};
using NativeFolderPtr = std::unique_ptr<NativeFolder, NativeFolderDeleter>;

struct NativeFileInfo {
    bool regular = false;  // a plain file: not a folder, pipe, device or socket
    std::uint64_t size = 0;
    FileStamp stamp;
};

// Which folder an open folder is: device and inode on POSIX. Windows gives 0
// for both, since its folders are reopened by path.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

enum class EntryKind : unsigned char {
    File,    // a file, or a link to one
    Folder,  // a folder itself, not a link to one
    Other,   // a link to a folder, a dangling link, a device, a pipe
};

struct ListedEntry {
    PathName name;
    EntryKind kind = EntryKind::Other;
    bool throughLink = false;  // a link to a file: opened following it
    FileStamp stamp;           // of a File (the linked file's for a link); taken without opening it
};

enum class ChildFolder { Opened, NotAFolder, Failed };

// The program's UTF-16 path in the system's form: itself on Windows, UTF-8
// bytes on POSIX; nothing for a text that has no such form (a lone surrogate).
std::optional<PathName> nativePathName(std::u16string_view path);

// Opens the file a path names for reading, all sharing allowed, without
// waiting (a named pipe does not block the open). Null when it cannot be opened.
NativeFilePtr openNativeFile(PathView path);
// The same without following a link in the path's last name: the link
// itself is opened, and is then no regular file.
NativeFilePtr openNativeFileNoFollow(PathView path);
// `name` in `folder` (`path` is the folder's), without following a link
// unless `followLink`, without waiting. Null when it cannot be opened.
NativeFilePtr openNativeFileIn(const NativeFolder& folder, PathView path, PathView name, bool followLink);
std::optional<NativeFileInfo> nativeFileInfo(const NativeFile& file);
// Reads up to into.size() bytes at `offset`: how many were read (0 at the
// end of the file), nothing on an error.
std::optional<std::size_t> nativeReadAt(const NativeFile& file, std::uint64_t offset, std::span<std::uint8_t> into);

// The folder a path names, following a link given as the path itself.
NativeFolderPtr openNativeFolder(PathView path, FolderIdentity& identity);
// The sub-folder `name` of `parent` (whose path is `parentPath`), never
// through a link: NotAFolder when the entry is a link or a file now.
ChildFolder openNativeFolderIn(const NativeFolder& parent, PathView parentPath, PathView name, NativeFolderPtr& opened,
                               FolderIdentity& identity);
// Every entry but "." and "..", in the order the system gives them; false
// when the listing failed. Files are stamped when `stamped` says so of their
// name (a POSIX listing gives no sizes, so each stamp is one fstatat).
bool listNativeFolder(const NativeFolder& folder, PathView path, std::vector<ListedEntry>& entries,
                      const std::function<bool(PathView name)>& stamped);

// Whether `path` names a folder, following a link given as the path itself.
bool isFolderPath(PathView path);
// What `path` names, following a link given as the path itself, without
// opening a file on POSIX; nothing when there is nothing there.
std::optional<NativeFileInfo> nativePathInfo(PathView path);

}  // namespace viewer
