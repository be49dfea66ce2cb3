/*
 * Converts paths between the stored and the native form and answers questions about single paths
 * through core's file functions. Each question takes a stored path and converts it first, so
 * callers never handle the native form.
 */
#include "archive/folder_walk.h"

#include "archive/wtf8.h"
#include "core/folder_walk.h"
#include "core/native_file.h"
#include "metadata/sidecar_files.h"

namespace viewer {

std::string archivePathOf(PathView path) {
#ifdef _WIN32
    return toWtf8(path);
#else
    return std::string(path);
#endif
}

PathName nativePathOf(const std::string& path) {
#ifdef _WIN32
    return fromWtf8(path);
#else
    return path;
#endif
}

PathKind pathKind(const std::string& path) {
    const PathName native = nativePathOf(path);
    // Folders are ruled out first, because the second test tells only whether something is there.
    if (isFolderPath(native)) return PathKind::Folder;
    return nativePathInfo(native) ? PathKind::File : PathKind::Missing;
}

std::optional<FileStamp> fileStamp(const std::string& path) {
    const PathName native = nativePathOf(path);
    if (isFolderPath(native)) return std::nullopt;
    const std::optional<NativeFileInfo> info = nativePathInfo(native);
    if (!info) return std::nullopt;
    return info->stamp;
}

std::optional<FileStamp> sidecarStampBeside(const std::string& imagePath) {
    const PathName image = nativePathOf(imagePath);
    const WalkedFile named{nullptr, image, image};
    for (const PathName& name : sidecarNamesFor(walkedFileName(named))) {
        // Cutting the file name off the end leaves the folder with its separator, or nothing for a
        // bare name.
        PathName path = image.substr(0, image.size() - walkedFileName(named).size());
        path += name;
        // Opened, not followed, to be held to the sidecar rule: a link is none.
        const NativeFilePtr file = openNativeFileNoFollow(path);
        if (!file) continue;
        const std::optional<NativeFileInfo> info = nativeFileInfo(*file);
        // Anything but a regular file is passed over and the next name is tried.
        if (info && info->regular) return info->stamp;
    }
    return std::nullopt;
}

}  // namespace viewer
