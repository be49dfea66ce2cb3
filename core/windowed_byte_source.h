// Small reads of another source served from a window of it, for walks over
// a container's headers. A file packed with tiny chunks or segments would
// otherwise cost one read of the file (one system call, under Wine several)
// per header; through the window it costs one per 64 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/byte_source.h"

namespace viewer {

class WindowedByteSource final : public ByteSource {
public:
    // The largest read ahead; a request at least this long goes to the inner
    // source as it is.
    static constexpr std::size_t kWindowBytes = 64 * 1024;

    // Reads that land at most this far past the last one count as a run of
    // packed headers (a CRC, a pad byte or a few bytes of data between them).
    static constexpr std::size_t kCloseGapBytes = 16;
    // After this many such reads in a row the window is filled ahead. Real
    // files have a handful of small chunks or segments in a row, so their
    // reads stay exactly the bytes asked for and never touch image data.
    static constexpr int kPackedRunReads = 16;

    explicit WindowedByteSource(const ByteSource& inner) : inner_(inner) {}
    std::uint64_t size() const override { return inner_.size(); }
    // Bytes inside the window are copied from it. Elsewhere the bytes asked
    // for are read as they are, or, within a run of packed headers, a whole
    // window from there on.
    void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

private:
    const ByteSource& inner_;
    mutable std::unique_ptr<std::uint8_t[]> window_;
    mutable std::uint64_t start_ = 0;
    mutable std::size_t filled_ = 0;
    mutable std::uint64_t lastStart_ = 0;  // the last read from the inner source
    mutable std::uint64_t lastEnd_ = 0;
    mutable int packedRun_ = 0;         // reads in a row close behind the one before
};

}  // namespace viewer
