#include "core/windowed_byte_source.h"

#include <algorithm>
#include <stdexcept>

namespace viewer {

bool WindowedByteSource::packedRead(std::uint64_t offset, std::size_t n) const {
    // A read that starts within the last one (a header across the window's
    // end) or just after it goes on with the run.
    const bool close = offset >= lastStart_ && offset <= lastEnd_ + kCloseGapBytes;
    packedRun_ = close ? packedRun_ + 1 : 0;
    lastStart_ = offset;
    lastEnd_ = offset + n;
    return packedRun_ >= kPackedRunReads;
}

bool WindowedByteSource::fillWindow(std::uint64_t offset, std::size_t n) const {
    // A window that follows on from the last one (from within it or just
    // past its end) is twice its size.
    const bool goesOn =
        bytes_ == window_.get() && filled_ > 0 && offset >= start_ && offset <= start_ + filled_ + kCloseGapBytes;
    nextFill_ = goesOn ? std::min(2 * nextFill_, kMaxWindowBytes) : kWindowBytes;
    const auto fill = static_cast<std::size_t>(std::min<std::uint64_t>(nextFill_, inner_.size() - offset));
    if (fill < n) return false;
    if (capacity_ < fill) {
        window_ = std::make_unique_for_overwrite<std::uint8_t[]>(nextFill_);
        capacity_ = nextFill_;
    }
    filled_ = 0;
    bytes_ = window_.get();
    try {
        inner_.readAt(offset, std::span(window_.get(), fill));
    } catch (const std::runtime_error&) {
        return false;
    }
    start_ = offset;
    filled_ = fill;
    lastEnd_ = offset + fill;
    return true;
}

void WindowedByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    const std::size_t n = into.size();
    if (offset >= start_ && offset - start_ <= filled_ && n <= filled_ - static_cast<std::size_t>(offset - start_)) {
        std::copy_n(bytes_ + (offset - start_), n, into.begin());
        return;
    }
    const std::uint64_t size = inner_.size();
    if (!packedRead(offset, n) || n >= kWindowBytes || offset >= size) {
        inner_.readAt(offset, into);
        return;
    }
    // Past the end, or a file cut short since it was opened: only what was
    // asked for may fail, with the inner source's failure.
    if (!fillWindow(offset, n)) {
        inner_.readAt(offset, into);
        return;
    }
    std::copy_n(bytes_, n, into.begin());
}

std::span<const std::uint8_t> WindowedByteSource::refill(std::uint64_t offset, std::size_t n) const {
    const std::uint64_t size = inner_.size();
    if (offset >= size) return {};
    n = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(n, kMaxViewBytes), size - offset));
    if (packedRead(offset, n) && fillWindow(offset, n)) return {bytes_, filled_};
    filled_ = 0;
    inner_.readAt(offset, std::span(exact_).first(n));
    bytes_ = exact_.data();
    start_ = offset;
    filled_ = n;
    return {bytes_, n};
}

const WindowedByteSource& windowOver(const ByteSource& source, std::optional<WindowedByteSource>& local) {
    if (const auto* window = dynamic_cast<const WindowedByteSource*>(&source)) return *window;
    return local.emplace(source);
}

}  // namespace viewer
