#include "core/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/file_descriptor.h"

namespace viewer {

struct FileReader::Native {
    explicit Native(int descriptor) : fd(descriptor) {}
    FileDescriptor fd;
};

FileReader::FileReader(std::unique_ptr<Native> native, std::uint64_t size) : native_(std::move(native)), size_(size) {}
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;
FileReader::~FileReader() = default;

void FileReader::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (offset > size_ || into.size() > size_ - offset) throw std::runtime_error(kFileReadFailedMessage);
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got =
            ::pread(native_->fd.get(), into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // 0 is the end of a file that shrank after its size was taken.
        if (got <= 0) throw std::runtime_error(kFileReadFailedMessage);
        done += static_cast<std::size_t>(got);
    }
}

FileReader adoptFileDescriptor(int fd, std::uint64_t limit) {
    auto native = std::make_unique<FileReader::Native>(fd);
    if (fd < 0) throw std::runtime_error(kFileCannotOpenMessage);
    // open() accepts a folder for reading, where Windows refuses it; the
    // "size" lseek would give it is not a file size.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) throw std::runtime_error(kFileCannotOpenMessage);
    // The size is the position at the end. What cannot be positioned (a pipe,
    // most of /proc) counts as a file that cannot be opened for reading.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) throw std::runtime_error(kFileCannotOpenMessage);
    if (static_cast<std::uint64_t>(end) > limit) throw std::runtime_error(kFileTooLargeMessage);
    return FileReader(std::move(native), static_cast<std::uint64_t>(end));
}

FileReader openRegularFileReaderAt(int folder, const char* name, std::uint64_t limit) {
    // O_NOFOLLOW: a link in the name's place fails the open (ELOOP).
    // O_NONBLOCK: a named pipe must not wait for a writer before it is refused.
    FileDescriptor fd(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw std::runtime_error(kFileCannotOpenMessage);
    }
    return adoptFileDescriptor(fd.release(), limit);
}

FileReader openRegularFileReader(std::u16string_view path, std::uint64_t limit) {
    std::filesystem::path nativePath;
    try {
        nativePath = std::filesystem::path(std::u16string(path.begin(), path.end()));
    } catch (const std::filesystem::filesystem_error&) {
        throw std::runtime_error(kFileCannotOpenMessage);
    }
    return openRegularFileReaderAt(AT_FDCWD, nativePath.c_str(), limit);
}

// The system calls themselves rather than a file stream: the stream's locale
// and buffer set-up cost about as much as reading a 100 KB WebP.
FileReader openFileReader(std::u16string_view path, std::uint64_t limit) {
    // UTF-16 to the platform's narrow form (UTF-8) through the library. A text
    // with no UTF-8 form (an unpaired surrogate) names no file here.
    std::filesystem::path nativePath;
    try {
        nativePath = std::filesystem::path(std::u16string(path.begin(), path.end()));
    } catch (const std::filesystem::filesystem_error&) {
        throw std::runtime_error(kFileCannotOpenMessage);
    }
    // O_NONBLOCK: a named pipe given as a file must not wait for a writer; it
    // then fails the size query like anything that cannot be positioned.
    // Reads of a regular file do not heed the flag.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error(kFileCannotOpenMessage);
    return adoptFileDescriptor(fd, limit);
}

}  // namespace viewer
