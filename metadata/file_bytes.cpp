#include "metadata/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "metadata/file_bytes_messages.h"
#include "metadata/file_descriptor.h"

namespace viewer {

// The system calls themselves rather than a file stream: the stream's locale
// and buffer set-up cost about as much as reading a 100 KB WebP.
std::vector<std::uint8_t> readFileBytes(std::u16string_view path, std::size_t limit) {
    // UTF-16 to the platform's narrow form (UTF-8) through the library. A text
    // with no UTF-8 form (an unpaired surrogate) names no file here.
    std::filesystem::path nativePath;
    try {
        nativePath = std::filesystem::path(std::u16string(path.begin(), path.end()));
    } catch (const std::filesystem::filesystem_error&) {
        throw std::runtime_error(kFileCannotOpenMessage);
    }
    FileDescriptor file(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw std::runtime_error(kFileCannotOpenMessage);
    // open() accepts a directory for reading, where Windows refuses it; the
    // "size" lseek would give it is not a file size.
    struct stat status {};
    if (::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) throw std::runtime_error(kFileCannotOpenMessage);

    // The size is the position at the end. A file that cannot be positioned
    // (a pipe, most of /proc) counts as one that cannot be opened for reading.
    const off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end < 0) throw std::runtime_error(kFileCannotOpenMessage);
    if (static_cast<std::uintmax_t>(end) > limit) throw std::runtime_error(kFileTooLargeMessage);
    const auto size = static_cast<std::size_t>(end);

    std::vector<std::uint8_t> bytes(size);
    if (::lseek(file.get(), 0, SEEK_SET) != 0) throw std::runtime_error(kFileReadFailedMessage);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error(kFileReadFailedMessage);
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace viewer
