/*
 * Opens a folder on POSIX, lists it and keeps it open, so that sub-folders are reached from its
 * descriptor and not by path again. openTopFolder and openSubFolder open the descriptor and fill
 * in path, name and parent; listOpened then records the folder's identity and reads the entries,
 * with entryOf giving the kind. An OpenFolder must still hold its handle when openSubFolder is
 * called on it.
 */
#include "tools/info/folder_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace viewer {

// Owns the directory stream; closedir also closes the descriptor under it. dir must not be null.
struct FolderHandle {
    DIR* dir;
    explicit FolderHandle(DIR* d) : dir(d) {}
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle() { ::closedir(dir); }
};

namespace {

// A link is looked through once to tell a link to a file from one to a folder.
FolderEntry entryOf(int dirFd, const char* name, unsigned char type) {
    FolderEntry entry{name, EntryKind::Other};
    struct stat status {};
    // Some file systems leave d_type unset, so the kind is asked for here, without following a
    // link. An entry that cannot be examined stays Other.
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return entry;
        if (S_ISDIR(status.st_mode)) type = DT_DIR;
        else if (S_ISREG(status.st_mode)) type = DT_REG;
        else if (S_ISLNK(status.st_mode)) type = DT_LNK;
        else return entry;
    }
    if (type == DT_DIR) {
        entry.kind = EntryKind::Folder;
    } else if (type == DT_REG) {
        entry.kind = EntryKind::File;
    } else if (type == DT_LNK && ::fstatat(dirFd, name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
        entry.kind = EntryKind::File;
        entry.throughLink = true;
    }
    return entry;
}

// Lists the folder open as `fd`, which it takes over.
OpenFolder listOpened(int fd, std::shared_ptr<WalkedFolder> folder) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        throw std::runtime_error(kFolderCannotOpenMessage);
    }
    // Taken from the open descriptor, so these identify the folder being listed even if its path
    // comes to name something else.
    folder->device = status.st_dev;
    folder->inode = status.st_ino;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        throw std::runtime_error(kFolderCannotOpenMessage);
    }
    // From here the handle owns dir, so the throw in the loop closes it as well.
    OpenFolder open{std::move(folder), {}, std::make_shared<const FolderHandle>(dir)};
    for (;;) {
        // readdir returns null both at the end and on failure, but sets errno only on failure;
        // clearing it first tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) throw std::runtime_error(kFolderCannotOpenMessage);
            return open;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        open.entries.push_back(entryOf(::dirfd(dir), entry->d_name, entry->d_type));
    }
}

}  // namespace

OpenFolder openTopFolder(PathView path) {
    const PathName terminated(path);
    const int fd = ::open(terminated.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(kFolderCannotOpenMessage);
    auto folder = std::make_shared<WalkedFolder>();
    folder->path = terminated;
    folder->name = terminated;
    return listOpened(fd, std::move(folder));
}

std::optional<OpenFolder> openSubFolder(const OpenFolder& parent, const FolderEntry& entry) {
    const int fd = ::openat(::dirfd(parent.handle->dir), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link (ELOOP) or a file (ENOTDIR) where the folder was listed.
        if (errno == ELOOP || errno == ENOTDIR) return std::nullopt;
        throw std::runtime_error(kFolderCannotOpenMessage);
    }
    auto folder = std::make_shared<WalkedFolder>();
    folder->path = joinPath(parent.folder->path, entry.name);
    folder->parent = parent.folder;
    folder->name = entry.name;
    return listOpened(fd, std::move(folder));
}

bool isFolder(PathView path) {
    struct stat status {};
    return ::stat(PathName(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace viewer
