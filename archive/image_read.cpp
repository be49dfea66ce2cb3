#include "archive/image_read.h"

#include <stdexcept>

#include "archive/folder_walk.h"
#include "core/file_reader.h"
#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"

namespace viewer {

ArchiveRead readArchiveImage(OpenFolders& folders, const WalkedFile& file, const AfterStamp& afterStamp) {
    ArchiveRead out;
    out.stamp = file.stamp;
    NativeFilePtr native = openWalkedNativeFile(folders, file);
    if (!native) {
        out.error = kFileCannotOpenMessage;
        return out;
    }
    // The open file's own stamp, asked again after the read, tells whether
    // it moved meanwhile.
    const std::optional<NativeFileInfo> before = nativeFileInfo(*native);
    if (before) out.stamp = before->stamp;
    if (afterStamp) afterStamp(archivePathOf(file.path));
    try {
        const FileReader reader = adoptNativeFile(std::move(native), kMaxImageFileBytes);
        // A read that failed may have failed because the file changed: it is
        // compared afterwards all the same.
        try {
            out.meta = readImageMetadata(reader);
            readSidecarsBesideWalked(*out.meta, folders, file);
        } catch (const std::exception& e) {
            out.meta.reset();
            out.error = e.what();
        }
        const std::optional<FileStamp> after = reader.stamp();
        out.steady = before && after && *after == before->stamp;
        if (after) out.stamp.mtime = after->mtime;
    } catch (const std::exception& e) {
        // Not a file that can be read (too large, no regular file): nothing
        // was read that could have moved.
        out.meta.reset();
        out.error = e.what();
    }
    return out;
}

}  // namespace viewer
