#include <windows.h>

#include <stdexcept>

#include "archive/image_read.h"
#include "archive/win_file_stamp.h"
#include "archive/wtf8.h"
#include "core/file_reader.h"
#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"

namespace viewer {

ArchiveRead readArchiveImage(const std::string& path, const FileStamp& walked, const AfterStamp& afterStamp) {
    ArchiveRead out;
    out.stamp = walked;
    try {
        // A handle of its own tells whether the file moved while the reader read it.
        const UniqueHandle watch = openForStamp(path, FILE_READ_ATTRIBUTES);
        BY_HANDLE_FILE_INFORMATION before{};
        const bool watched = watch && GetFileInformationByHandle(watch.get(), &before);
        if (watched) out.stamp = stampOf(before);
        if (afterStamp) afterStamp(path);
        // A read that failed may have failed because the file changed: it is
        // compared afterwards all the same.
        try {
            const FileReader reader = openFileReader(fromWtf8(path), kMaxImageFileBytes);
            out.meta = readImageMetadata(reader);
            readSidecarsBeside(*out.meta, fromWtf8(path));
        } catch (const std::exception& e) {
            out.meta.reset();
            out.error = e.what();
        }
        BY_HANDLE_FILE_INFORMATION after{};
        if (watched && GetFileInformationByHandle(watch.get(), &after)) {
            out.steady = stampOf(after) == out.stamp;
            out.stamp.mtime = stampOf(after).mtime;
        } else {
            out.steady = false;
        }
    } catch (const std::exception& e) {
        out.meta.reset();
        out.error = e.what();
    }
    return out;
}

}  // namespace viewer
