#include "core/windowed_byte_source.h"

#include <algorithm>
#include <stdexcept>

namespace viewer {

void WindowedByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    const std::size_t n = into.size();
    if (offset >= start_ && offset - start_ <= filled_ && n <= filled_ - static_cast<std::size_t>(offset - start_)) {
        std::copy_n(window_.get() + (offset - start_), n, into.begin());
        return;
    }
    // A read that starts within the last one (a header across the window's
    // end) or just after it goes on with the run.
    const bool close = offset >= lastStart_ && offset <= lastEnd_ + kCloseGapBytes;
    packedRun_ = close ? packedRun_ + 1 : 0;
    lastStart_ = offset;
    lastEnd_ = offset + n;
    const std::uint64_t size = inner_.size();
    if (n >= kWindowBytes || packedRun_ < kPackedRunReads || offset >= size) {
        inner_.readAt(offset, into);
        return;
    }
    const auto fill = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, size - offset));
    if (fill < n) {
        inner_.readAt(offset, into);  // past the end: the inner source's failure
        return;
    }
    if (!window_) window_ = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowBytes);
    filled_ = 0;
    try {
        inner_.readAt(offset, std::span(window_.get(), fill));
    } catch (const std::runtime_error&) {
        // A file cut short since it was opened: only what was asked for may fail.
        inner_.readAt(offset, into);
        return;
    }
    start_ = offset;
    filled_ = fill;
    lastEnd_ = offset + fill;
    std::copy_n(window_.get(), n, into.begin());
}

}  // namespace viewer
