#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/file_reader.h"
#include "core/unique_handle.h"
#include "core/win_text.h"

namespace viewer {

struct FileReader::Native {
    explicit Native(HANDLE file) : handle(file) {}
    UniqueHandle handle;
};

FileReader::FileReader(std::unique_ptr<Native> native, std::uint64_t size) : native_(std::move(native)), size_(size) {}
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;
FileReader::~FileReader() = default;

// ReadFile with the offset in an OVERLAPPED on a synchronous handle: the read
// starts there and returns when it is done, whatever the file pointer says.
void FileReader::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (offset > size_ || into.size() > size_ - offset) throw std::runtime_error(kFileReadFailedMessage);
    std::size_t done = 0;
    while (done < into.size()) {
        // ReadFile counts in DWORD; a short read is retried from where it ended.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size() - done, 0x40000000));
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        // Past the end of a file that shrank after its size was taken, ReadFile
        // fails with ERROR_HANDLE_EOF or reads nothing.
        if (!ReadFile(native_->handle.get(), into.data() + done, want, &got, &position) || got == 0) {
            throw std::runtime_error(kFileReadFailedMessage);
        }
        done += got;
    }
}

namespace {

// The size is the position at the end, as for a stream opened at its end.
std::uint64_t sizeOf(HANDLE file, std::uint64_t limit) {
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END)) throw std::runtime_error(kFileCannotOpenMessage);
    if (end.QuadPart < 0 || static_cast<std::uint64_t>(end.QuadPart) > limit) throw std::runtime_error(kFileTooLargeMessage);
    return static_cast<std::uint64_t>(end.QuadPart);
}

}  // namespace

// CreateFileW and ReadFile directly: a C runtime stream adds its own buffer,
// lock and seeks to every file. All sharing is allowed, so a generator still
// writing the file, or a program that moves it, is not locked out.
FileReader openFileReader(std::u16string_view path, std::uint64_t limit) {
    const std::u16string terminated(path);
    auto native = std::make_unique<FileReader::Native>(
        CreateFileW(wide(terminated), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!native->handle) throw std::runtime_error(kFileCannotOpenMessage);
    const std::uint64_t size = sizeOf(native->handle.get(), limit);
    return FileReader(std::move(native), size);
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself
// rather than what it names, so that it can be refused by its attributes;
// FILE_FLAG_BACKUP_SEMANTICS lets a folder open, to be refused the same way.
FileReader openRegularFileReader(std::u16string_view path, std::uint64_t limit) {
    const std::u16string terminated(path);
    auto native = std::make_unique<FileReader::Native>(CreateFileW(
        wide(terminated), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!native->handle) throw std::runtime_error(kFileCannotOpenMessage);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(native->handle.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(native->handle.get(), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        throw std::runtime_error(kFileCannotOpenMessage);
    }
    const std::uint64_t size = sizeOf(native->handle.get(), limit);
    return FileReader(std::move(native), size);
}

}  // namespace viewer
