#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "archive/image_read.h"
#include "core/file_reader.h"
#include "core/file_descriptor.h"

namespace viewer {
namespace {

FileStamp stampOf(const struct stat& status) {
    return {static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

}  // namespace

ImageBytes readImageBytes(const std::string& path, std::size_t limit) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw std::runtime_error(kFileCannotOpenMessage);
    struct stat before {};
    if (::fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode)) throw std::runtime_error(kFileCannotOpenMessage);
    if (static_cast<std::uintmax_t>(before.st_size) > limit) throw std::runtime_error(kFileTooLargeMessage);
    ImageBytes out;
    out.stamp = stampOf(before);
    out.bytes.resize(static_cast<std::size_t>(before.st_size));
    std::size_t done = 0;
    while (done < out.bytes.size()) {
        const ssize_t got = ::pread(file.get(), out.bytes.data() + done, out.bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error(kFileReadFailedMessage);
        done += static_cast<std::size_t>(got);
    }
    struct stat after {};
    const FileStamp now = ::fstat(file.get(), &after) == 0 ? stampOf(after) : FileStamp{-1, -1};
    out.steady = now.size == out.stamp.size && now.mtime == out.stamp.mtime;
    return out;
}

}  // namespace viewer
