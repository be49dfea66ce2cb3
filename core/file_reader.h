// The one way the program reads a file: opened once without waiting, only a
// regular file accepted, its size taken once at the open, bytes read at
// offsets (pread on POSIX, ReadFile with an offset on Windows) into buffers
// the caller owns. Nothing is mapped, so a file that another program cuts
// short is a failed read, never bytes of zeros. Images, sidecars and the
// favorites library are all read through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/file_messages.h"
#include "core/file_stamp.h"
#include "core/native_file.h"

namespace viewer {

// One open file. A file that ends before a read is satisfied raises the
// read-failure message; a file that grows is read only as far as the size
// taken at the open. Move-only; the file is closed on every path.
class FileReader final : public ByteSource {
public:
    FileReader(FileReader&&) noexcept;
    FileReader& operator=(FileReader&&) noexcept;
    ~FileReader() override;

    std::uint64_t size() const override { return size_; }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

    // The open file's size and time now (the size taken at the open is
    // size()); nothing when the system cannot say.
    std::optional<FileStamp> stamp() const;

private:
    FileReader(NativeFilePtr file, std::uint64_t size);
    friend FileReader adoptNativeFile(NativeFilePtr file, std::uint64_t limit);

    NativeFilePtr file_;
    std::uint64_t size_ = 0;
};

// Takes over an opened file: raises the open message for a null one or for
// anything but a regular file (a folder, a pipe, a device), and the size
// message for a file larger than `limit`.
FileReader adoptNativeFile(NativeFilePtr file, std::uint64_t limit);

// Opens the file for reading with every kind of sharing allowed (a generator
// still writing it, or a program moving it, is not locked out). Raises the
// open message for what cannot be opened as a file (a missing file, a folder,
// a pipe) and the size message for a file larger than `limit`.
FileReader openFileReader(std::u16string_view path, std::uint64_t limit);

// The same by the name the system gave (bytes on POSIX), as a command line
// or a folder listing carries it.
FileReader openNamedFile(PathView path, std::uint64_t limit);

// The same for a file that must be a regular file reached without a link,
// such as a file read beside an image the user named: a link (symbolic, or a
// Windows reparse point), a folder, a device or a pipe raises the open
// message. Only the last name of the path is held to it.
FileReader openRegularFileReader(std::u16string_view path, std::uint64_t limit);

#ifndef _WIN32
// The same over a descriptor the caller opened; the reader owns it from here
// on and closes it even when this raises.
FileReader adoptFileDescriptor(int fd, std::uint64_t limit);
#endif

// The whole file within `limit`: the loader's and the favorites' one read.
std::vector<std::uint8_t> readFileBytes(std::u16string_view path, std::uint64_t limit);

}  // namespace viewer
