// A TIFF structure (the body of an EXIF segment or chunk) as its readers ask
// for it: so many bytes at an offset, checked against the structure's size.
// Held in memory (a JPEG's APP1, at most 64 KiB), or read from the file where
// it lies (a WebP's EXIF chunk, which may be any size): then only the IFDs
// and the values looked at are read, never the whole chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/byte_source.h"

namespace viewer {

// Bytes taken from a TiffBytes: a view into the memory it holds, or a copy
// read from the file.
class TiffPiece {
public:
    explicit TiffPiece(std::span<const std::uint8_t> view) : view_(view) {}
    explicit TiffPiece(std::vector<std::uint8_t> owned) : owned_(std::move(owned)), view_(owned_) {}
    // A moved vector keeps its buffer, so the view stays on it.
    TiffPiece(TiffPiece&& other) noexcept : owned_(std::move(other.owned_)), view_(other.view_) {}
    TiffPiece& operator=(TiffPiece&& other) noexcept {
        owned_ = std::move(other.owned_);
        view_ = other.view_;
        return *this;
    }
    TiffPiece(const TiffPiece&) = delete;
    TiffPiece& operator=(const TiffPiece&) = delete;
    std::span<const std::uint8_t> bytes() const { return view_; }

private:
    std::vector<std::uint8_t> owned_;
    std::span<const std::uint8_t> view_;
};

class TiffBytes {
public:
    explicit TiffBytes(std::span<const std::uint8_t> memory) : memory_(memory), size_(memory.size()) {}
    TiffBytes(const ByteSource& file, std::uint64_t offset, std::uint64_t size)
        : file_(&file), offset_(offset), size_(size) {}

    std::uint64_t size() const { return size_; }
    // The `n` bytes at `offset`; none unless all of them lie within the
    // structure. A read of the file that fails raises its message.
    std::optional<TiffPiece> at(std::uint64_t offset, std::size_t n) const {
        if (offset > size_ || n > size_ - offset) return std::nullopt;
        if (!file_) return TiffPiece(memory_.subspan(static_cast<std::size_t>(offset), n));
        return TiffPiece(readBytesAt(*file_, offset_ + offset, n));
    }

private:
    std::span<const std::uint8_t> memory_;
    const ByteSource* file_ = nullptr;
    std::uint64_t offset_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace viewer
