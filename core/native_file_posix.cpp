// The POSIX system calls under the file reader and the folder walk.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/file_descriptor.h"
#include "core/file_reader.h"
#include "core/native_file.h"

namespace viewer {

struct NativeFile {
    explicit NativeFile(int descriptor) : descriptor(descriptor) {}
    FileDescriptor descriptor;
    int fd() const { return descriptor.get(); }
};

struct NativeFolder {
    explicit NativeFolder(int descriptor) : descriptor(descriptor) {}
    FileDescriptor descriptor;
    int fd() const { return descriptor.get(); }
};

void NativeFileDeleter::operator()(NativeFile* file) const { std::default_delete<NativeFile>()(file); }
void NativeFolderDeleter::operator()(NativeFolder* folder) const { std::default_delete<NativeFolder>()(folder); }

namespace {

// O_NONBLOCK: a named pipe must not wait for a writer at the open; reads of
// a regular file do not heed the flag.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

FileStamp stampOf(const struct stat& status) {
    return {static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

NativeFilePtr fileOf(int fd) { return fd < 0 ? nullptr : NativeFilePtr(std::make_unique<NativeFile>(fd).release()); }

NativeFolderPtr folderOf(int fd, FolderIdentity& identity) {
    if (fd < 0) return nullptr;
    NativeFolderPtr folder(std::make_unique<NativeFolder>(fd).release());
    struct stat status {};
    if (::fstat(fd, &status) != 0) return nullptr;
    identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    return folder;
}

// A link is looked through once to tell a link to a file from one to a
// folder; a file's stamp is the file's, never the link's.
ListedEntry entryOf(int dirFd, const char* name, unsigned char type, const std::function<bool(PathView)>& stamped) {
    ListedEntry entry{name, EntryKind::Other};
    struct stat status {};
    if (type != DT_DIR && type != DT_REG && type != DT_LNK) {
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
        if (!status.st_mode && stamped(entry.name)) {
            if (::fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) return {name, EntryKind::Other};
        }
        entry.stamp = stampOf(status);
    } else if (::fstatat(dirFd, name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
        entry.kind = EntryKind::File;
        entry.throughLink = true;
        entry.stamp = stampOf(status);
    }
    return entry;
}

}  // namespace

std::optional<PathName> nativePathName(std::u16string_view path) {
    // UTF-16 to the platform's narrow form (UTF-8) through the library. A text
    // with no UTF-8 form (an unpaired surrogate) names no file here.
    try {
        return std::filesystem::path(std::u16string(path)).native();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

NativeFilePtr openNativeFile(PathView path) { return fileOf(::open(PathName(path).c_str(), kFileFlags)); }

NativeFilePtr openNativeFileNoFollow(PathView path) {
    return fileOf(::open(PathName(path).c_str(), kFileFlags | O_NOFOLLOW));
}

NativeFilePtr openNativeFileIn(const NativeFolder& folder, PathView, PathView name, bool followLink) {
    return fileOf(::openat(folder.fd(), PathName(name).c_str(), kFileFlags | (followLink ? 0 : O_NOFOLLOW)));
}

std::optional<NativeFileInfo> nativeFileInfo(const NativeFile& file) {
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) return std::nullopt;
    return NativeFileInfo{S_ISREG(status.st_mode), static_cast<std::uint64_t>(status.st_size), stampOf(status)};
}

std::optional<std::size_t> nativeReadAt(const NativeFile& file, std::uint64_t offset, std::span<std::uint8_t> into) {
    for (;;) {
        const ssize_t got = ::pread(file.fd(), into.data(), into.size(), static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::nullopt;
    }
}

NativeFolderPtr openNativeFolder(PathView path, FolderIdentity& identity) {
    return folderOf(::open(PathName(path).c_str(), kFolderFlags), identity);
}

ChildFolder openNativeFolderIn(const NativeFolder& parent, PathView, PathView name, NativeFolderPtr& opened,
                               FolderIdentity& identity) {
    const int fd = ::openat(parent.fd(), PathName(name).c_str(), kFolderFlags | O_NOFOLLOW);
    // A link (ELOOP) or a file (ENOTDIR) where the folder was listed.
    if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? ChildFolder::NotAFolder : ChildFolder::Failed;
    opened = folderOf(fd, identity);
    return opened ? ChildFolder::Opened : ChildFolder::Failed;
}

bool listNativeFolder(const NativeFolder& folder, PathView, std::vector<ListedEntry>& entries,
                      const std::function<bool(PathView)>& stamped) {
    // A descriptor of its own for the listing: closedir closes it, and the
    // folder's stays open for the entries to be opened from.
    const int fd = ::openat(folder.fd(), ".", kFolderFlags);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) return errno == 0;
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        entries.push_back(entryOf(folder.fd(), entry->d_name, entry->d_type, stamped));
    }
}

bool isFolderPath(PathView path) {
    struct stat status {};
    return ::stat(PathName(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<NativeFileInfo> nativePathInfo(PathView path) {
    struct stat status {};
    if (::stat(PathName(path).c_str(), &status) != 0) return std::nullopt;
    return NativeFileInfo{S_ISREG(status.st_mode), static_cast<std::uint64_t>(status.st_size), stampOf(status)};
}

FileReader adoptFileDescriptor(int fd, std::uint64_t limit) { return adoptNativeFile(fileOf(fd), limit); }

}  // namespace viewer
