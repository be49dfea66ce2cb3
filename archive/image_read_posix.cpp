#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "archive/image_read.h"
#include "core/file_descriptor.h"
#include "core/file_reader.h"
#include "core/text.h"
#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"

namespace viewer {
namespace {

FileStamp stampOf(const struct stat& status) {
    return {static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

}  // namespace

ArchiveRead readArchiveImage(const std::string& path, const FileStamp& walked, const AfterStamp& afterStamp) {
    ArchiveRead out;
    out.stamp = walked;
    try {
        // Opened by its bytes, which need not be UTF-8.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error(kFileCannotOpenMessage);
        // A second descriptor of the same open file tells whether it moved
        // while the reader, which owns the first, read it.
        const FileDescriptor watch(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        struct stat before {};
        if (watch.get() >= 0 && ::fstat(watch.get(), &before) == 0) out.stamp = stampOf(before);
        if (afterStamp) afterStamp(path);
        // A read that failed may have failed because the file changed: it is
        // compared afterwards all the same.
        try {
            const FileReader reader = adoptFileDescriptor(fd, kMaxImageFileBytes);
            out.meta = readImageMetadata(reader);
            // Beside it by the same bytes; the name shown as the archive shows paths.
            readSidecarsAt(*out.meta, AT_FDCWD, path, toWide(std::string_view(path).substr(path.rfind('/') + 1)));
        } catch (const std::exception& e) {
            out.meta.reset();
            out.error = e.what();
        }
        struct stat after {};
        if (watch.get() >= 0 && ::fstat(watch.get(), &after) == 0) {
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
