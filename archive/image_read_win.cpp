#include <windows.h>

#include <stdexcept>

#include "archive/image_read.h"
#include "archive/win_file_stamp.h"
#include "archive/wtf8.h"
#include "core/file_reader.h"
#include "metadata/read_image_metadata.h"

namespace viewer {

ArchiveRead readArchiveImage(const std::string& path, const FileStamp& walked) {
    ArchiveRead out;
    out.stamp = walked;
    try {
        // A handle of its own tells whether the file moved while the reader read it.
        const UniqueHandle watch = openForStamp(path, FILE_READ_ATTRIBUTES);
        BY_HANDLE_FILE_INFORMATION before{};
        const bool watched = watch && GetFileInformationByHandle(watch.get(), &before);
        if (watched) out.stamp = stampOf(before);
        const FileReader reader = openFileReader(fromWtf8(path), kMaxImageFileBytes);
        out.meta = readImageMetadata(reader);
        BY_HANDLE_FILE_INFORMATION after{};
        out.steady = watched && GetFileInformationByHandle(watch.get(), &after) && stampOf(after) == out.stamp;
    } catch (const std::exception& e) {
        out.meta.reset();
        out.error = e.what();
    }
    return out;
}

}  // namespace viewer
