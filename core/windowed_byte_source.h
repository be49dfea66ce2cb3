// Small reads of another source served from a window of it, for walks over
// a container's headers. A file packed with tiny chunks or segments would
// otherwise cost one read of the file (one system call, under Wine several)
// per header; through the window it costs one per 64 KiB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/byte_source.h"

namespace viewer {

class WindowedByteSource final : public ByteSource {
public:
    // The first read ahead; a request at least this long goes to the inner
    // source as it is.
    static constexpr std::size_t kWindowBytes = 64 * 1024;
    // A run of packed headers that goes on past the window doubles it up to
    // this: a read costs tens of microseconds under Wine whatever its size,
    // and a file of tiny chunks is read at the pace of a whole read.
    static constexpr std::size_t kMaxWindowBytes = 1024 * 1024;

    // Reads that land at most this far past the last one count as a run of
    // packed headers (a CRC, a pad byte or a few bytes of data between them).
    static constexpr std::size_t kCloseGapBytes = 16;
    // After this many such reads in a row the window is filled ahead. Real
    // files have a handful of small chunks or segments in a row, so their
    // reads stay exactly the bytes asked for and never touch image data.
    static constexpr int kPackedRunReads = 16;

    // The most a header view asks for: a chunk or segment header and the few
    // bytes after it a walk looks at to tell what the chunk is.
    static constexpr std::size_t kMaxViewBytes = 64;

    explicit WindowedByteSource(const ByteSource& inner) : inner_(inner) {}
    std::uint64_t size() const override { return inner_.size(); }
    // Bytes inside the window are copied from it. Elsewhere the bytes asked
    // for are read as they are, or, within a run of packed headers, a whole
    // window from there on.
    void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

    // The bytes from `offset` on in place, for a walk that parses header after
    // header without a call or a copy each: as many as the window holds from
    // there when that is at least `least`; else
    // min(n, what the file holds from there) read anew (least <= n <=
    // kMaxViewBytes), or within a packed run a window. Empty at or past the
    // end; a failed read raises.
    std::span<const std::uint8_t> viewAt(std::uint64_t offset, std::size_t n, std::size_t least) const {
        if (offset >= start_ && offset - start_ < filled_) {
            const auto from = static_cast<std::size_t>(offset - start_);
            if (least <= filled_ - from) return {bytes_ + from, filled_ - from};
        }
        return refill(offset, n);
    }
    std::span<const std::uint8_t> viewAt(std::uint64_t offset, std::size_t n) const { return viewAt(offset, n, n); }

private:
    // Reads the bytes of a view that is not in the window, by the rule of
    // readAt: exactly those asked for, or within a packed run a window.
    std::span<const std::uint8_t> refill(std::uint64_t offset, std::size_t n) const;
    // Counts a read from the inner source into the run of packed headers;
    // true when the run is long enough to read a window ahead.
    bool packedRead(std::uint64_t offset, std::size_t n) const;
    // Fills the window from `offset` on, with at least `n` bytes; false when
    // the inner source could not give all of it (a file cut short since it
    // was opened) or the file ends before `n` bytes.
    bool fillWindow(std::uint64_t offset, std::size_t n) const;

    const ByteSource& inner_;
    mutable std::unique_ptr<std::uint8_t[]> window_;
    mutable std::size_t capacity_ = 0;           // of window_
    mutable std::size_t nextFill_ = kWindowBytes;  // grows while a run goes on past the window
    mutable std::array<std::uint8_t, kMaxViewBytes> exact_{};  // a view read as asked, outside a run
    mutable const std::uint8_t* bytes_ = nullptr;             // window_ or exact_
    mutable std::uint64_t start_ = 0;
    mutable std::size_t filled_ = 0;
    mutable std::uint64_t lastStart_ = 0;  // the last read from the inner source
    mutable std::uint64_t lastEnd_ = 0;
    mutable int packedRun_ = 0;         // reads in a row close behind the one before
};

// The window a walk reads through: `source` itself when it is one already
// (readImageMetadata's), else one over it made in `local`.
const WindowedByteSource& windowOver(const ByteSource& source, std::optional<WindowedByteSource>& local);

}  // namespace viewer
