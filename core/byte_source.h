// Bytes at offsets of something whose size is known up front: an open file
// (FileReader) or bytes already in memory. The readers of image containers
// ask for the headers and bodies they need rather than holding the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace viewer {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills all of `into` with the bytes from `offset` on. Raises
    // std::runtime_error with the read-failure message when they are not all
    // there: past the size, or a file cut short since it was opened.
    virtual void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;

protected:
    ByteSource() = default;
    ByteSource(const ByteSource&) = default;
    ByteSource& operator=(const ByteSource&) = default;
};

// Bytes the caller holds, read in place.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

// A part of a source: [begin, end).
struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Another source, with every read it passes on recorded: what a reader asks
// of a file, for the tests and benchmarks that hold the readers to it.
class CountingByteSource final : public ByteSource {
public:
    explicit CountingByteSource(const ByteSource& inner) : inner_(inner) {}
    std::uint64_t size() const override { return inner_.size(); }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

    const std::vector<ByteRange>& reads() const { return reads_; }
    std::uint64_t bytesRead() const;
    // The bytes of `range` that reads reached, counted once per read.
    std::uint64_t bytesReadIn(const ByteRange& range) const;

private:
    const ByteSource& inner_;
    mutable std::vector<ByteRange> reads_;
};

// `count` bytes from `offset` on, in a buffer of their own.
std::vector<std::uint8_t> readBytesAt(const ByteSource& source, std::uint64_t offset, std::size_t count);

// Every byte of the source, as far as its size.
std::vector<std::uint8_t> readAllBytes(const ByteSource& source);

}  // namespace viewer
