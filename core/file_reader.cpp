#include "core/file_reader.h"

#include <stdexcept>

namespace viewer {

FileReader::FileReader(NativeFilePtr file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;
FileReader::~FileReader() = default;

void FileReader::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (offset > size_ || into.size() > size_ - offset) throw std::runtime_error(kFileReadFailedMessage);
    std::size_t done = 0;
    while (done < into.size()) {
        const std::optional<std::size_t> got = nativeReadAt(*file_, offset + done, into.subspan(done));
        // 0 is the end of a file that shrank after its size was taken.
        if (!got || *got == 0) throw std::runtime_error(kFileReadFailedMessage);
        done += *got;
    }
}

std::optional<FileStamp> FileReader::stamp() const {
    const std::optional<NativeFileInfo> info = nativeFileInfo(*file_);
    if (!info) return std::nullopt;
    return info->stamp;
}

FileReader adoptNativeFile(NativeFilePtr file, std::uint64_t limit) {
    if (!file) throw std::runtime_error(kFileCannotOpenMessage);
    // Only a regular file has a size to read within: a folder (which POSIX
    // opens for reading), a pipe, a device or a socket is a file that cannot
    // be opened as an image.
    const std::optional<NativeFileInfo> info = nativeFileInfo(*file);
    if (!info || !info->regular) throw std::runtime_error(kFileCannotOpenMessage);
    if (info->size > limit) throw std::runtime_error(kFileTooLargeMessage);
    return FileReader(std::move(file), info->size);
}

FileReader openFileReader(std::u16string_view path, std::uint64_t limit) {
    const std::optional<PathName> native = nativePathName(path);
    if (!native) throw std::runtime_error(kFileCannotOpenMessage);
    return openNamedFile(*native, limit);
}

FileReader openNamedFile(PathView path, std::uint64_t limit) { return adoptNativeFile(openNativeFile(path), limit); }

FileReader openRegularFileReader(std::u16string_view path, std::uint64_t limit) {
    const std::optional<PathName> native = nativePathName(path);
    if (!native) throw std::runtime_error(kFileCannotOpenMessage);
    return adoptNativeFile(openNativeFileNoFollow(*native), limit);
}

}  // namespace viewer
