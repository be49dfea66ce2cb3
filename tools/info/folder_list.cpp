#include "tools/info/folder_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "core/text.h"

namespace viewer {

namespace {

class Directory {
public:
    explicit Directory(DIR* dir) : dir_(dir) {}
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() {
        if (dir_) ::closedir(dir_);
    }
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// UTF-16 to the file system's UTF-8; a text without a UTF-8 form names nothing.
bool nativePath(std::u16string_view path, std::filesystem::path& out) {
    try {
        out = std::filesystem::path(std::u16string(path));
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

// A link is looked through once to tell a link to a file from one to a folder.
EntryKind kindOf(int dirFd, const char* name, unsigned char type) {
    struct stat status {};
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
        if (S_ISDIR(status.st_mode)) return EntryKind::Folder;
        if (S_ISREG(status.st_mode)) return EntryKind::File;
        if (!S_ISLNK(status.st_mode)) return EntryKind::Other;
        type = DT_LNK;
    }
    if (type == DT_DIR) return EntryKind::Folder;
    if (type == DT_REG) return EntryKind::File;
    if (type != DT_LNK || ::fstatat(dirFd, name, &status, 0) != 0) return EntryKind::Other;
    return S_ISREG(status.st_mode) ? EntryKind::File : EntryKind::Other;
}

}  // namespace

std::vector<FolderEntry> listFolder(std::u16string_view path) {
    std::filesystem::path native;
    if (!nativePath(path, native)) throw std::runtime_error(kFolderCannotOpenMessage);
    Directory dir(::opendir(native.c_str()));
    if (!dir.get()) throw std::runtime_error(kFolderCannotOpenMessage);
    std::vector<FolderEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) throw std::runtime_error(kFolderCannotOpenMessage);
            return entries;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        entries.push_back({toWide(name), kindOf(::dirfd(dir.get()), entry->d_name, entry->d_type)});
    }
}

bool isFolder(std::u16string_view path) {
    std::filesystem::path native;
    struct stat status {};
    return nativePath(path, native) && ::stat(native.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::u16string joinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'/') path.push_back(u'/');
    path += name;
    return path;
}

}  // namespace viewer
