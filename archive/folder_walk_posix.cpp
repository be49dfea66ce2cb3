/*
 * Lists a folder tree with opendir and readdir, collecting images and sidecars with their stamps,
 * and answers questions about single paths with stat and lstat. Folders wait in a list until they
 * are read; one that cannot be opened or read to its end is noted in `unlisted`, and the walk goes
 * on. Links below the root are never entered as folders, so they cannot make the walk loop.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "archive/folder_walk.h"

namespace viewer {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

// Time is in nanoseconds since the epoch: 2 s and 5 ns give 2'000'000'005.
FileStamp stampOf(const struct stat& status) {
    return {static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

}  // namespace

FolderWalk walkImages(const std::string& root) {
    FolderWalk walk;
    // Depth-first with a list of its own, so a deep tree needs no deep recursion.
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        Directory dir(::opendir(folder.c_str()));
        if (!dir) {
            walk.unlisted.push_back(folder);
            continue;
        }
        // The descriptor belongs to `dir` and must not be closed separately.
        const int fd = ::dirfd(dir.get());
        for (;;) {
            // readdir returns null both at the end and on failure; only errno tells them apart, so
            // it is cleared before each call.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0) walk.unlisted.push_back(folder);
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            std::string path = folder;
            // A root of "/" gives "/a", not "//a".
            if (path.back() != '/') path.push_back('/');
            path += name;
            struct stat status {};
            if (entry->d_type == DT_DIR) {
                pending.push_back(std::move(path));
                continue;
            }
            const bool image = hasImageExtension(name);
            const bool sidecar = !image && hasSidecarSuffix(name);
            // Other names are dropped without a stat call, unless the file system gave no type:
            // such an entry may be a folder.
            if (!image && !sidecar && entry->d_type != DT_UNKNOWN) continue;
            if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(status.st_mode)) {
                pending.push_back(std::move(path));
                continue;
            }
            // A sidecar is read without following a link, so a link is none.
            if (sidecar && S_ISREG(status.st_mode)) walk.sidecars.push_back({std::move(path), stampOf(status)});
            // `path` may have been moved from above, but only for a sidecar, which leaves here.
            if (!image) continue;
            // A link is followed to the file it names; a link to a folder is left alone.
            if (S_ISLNK(status.st_mode) && ::fstatat(fd, entry->d_name, &status, 0) != 0) continue;
            if (!S_ISREG(status.st_mode)) continue;
            walk.files.push_back({std::move(path), stampOf(status)});
        }
    }
    // Runs after the loop, when both lists are complete.
    attachSidecars(walk);
    return walk;
}

// lstat does not follow, so a link gives nothing.
std::optional<FileStamp> regularFileStamp(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return stampOf(status);
}

// Whatever exists and is not a folder counts as File; a link whose target is missing is Missing.
PathKind pathKind(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return PathKind::Missing;
    return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::File;
}

std::optional<FileStamp> fileStamp(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::nullopt;
    return stampOf(status);
}

}  // namespace viewer
