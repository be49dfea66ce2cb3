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
    friend FileView openFileView(std::u16string_view path, std::size_t limit);

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::unique_ptr<Mapping> mapping_;
};

// Opens, sizes and maps or reads the file with the loader's rules and messages
// (readFileBytes): the open message, the size message above `limit`, the read
// message when the bytes cannot be had. The file is not held open afterwards.
FileView openFileView(std::u16string_view path, std::size_t limit);

}  // namespace viewer
