// A whole file within a byte limit, for reading in place: mapped into memory
// where that is cheaper than copying it, read into a buffer otherwise. The
// readers look at a few chunk headers and the text chunks of an image and skip
// the pixels, so a mapping touches only those pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace viewer {

class FileView {
public:
    FileView() = default;
    FileView(FileView&&) noexcept;
    FileView& operator=(FileView&&) noexcept;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    ~FileView();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

    // False once a read reached a part of a mapped file that another program
    // cut off after it was opened: those bytes read as zeros, and whatever was
    // made of them must be treated as a failed read of the file.
    bool intact() const;

    struct Mapping;  // the platform's mapping, absent for a buffer

private:
    friend FileView openFileView(std::u16string_view path, std::size_t limit, std::size_t mapFromBytes);

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::unique_ptr<Mapping> mapping_;
};

// Files from this size on are mapped by default. Below it a read into a buffer
// costs less than setting up and tearing down a mapping (two system calls and
// page faults that map 64 KiB around each page touched). Measured on one
// thread over 10,000 generator files of 0.2 to 3 MB, not held in the
// processor's caches: 0.82 s mapped from 64 KiB on, 1.07 s read whole.
inline constexpr std::size_t kMapFromBytes = 64 * 1024;

// Opens, sizes and maps or reads the file with the loader's rules and messages
// (readFileBytes): the open message, the size message above `limit`, the read
// message when the bytes cannot be had. The file is not held open afterwards.
// `mapFromBytes` moves the size from which the file is mapped: a mapping takes
// a lock on the process's address space and its removal flushes the TLB of
// every core running the process, so many threads mapping at once wait on
// each other (see readImageMetadata's variant for several threads).
FileView openFileView(std::u16string_view path, std::size_t limit, std::size_t mapFromBytes = kMapFromBytes);

}  // namespace viewer
