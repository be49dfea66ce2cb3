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

bool WindowedByteSource::fillWindow(std::uint64_t offset, std::size_t fill) const {
    if (!window_) window_ = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowBytes);
    filled_ = 0;
    try {
        inner_.readAt(offset, std::span(window_.get(), fill));
    } catch (const std::runtime_error&) {
        return false;
    }
    bytes_ = window_.get();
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
    const auto fill = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, size - offset));
    // Past the end, or a file cut short since it was opened: only what was
    // asked for may fail, with the inner source's failure.
    if (fill < n || !fillWindow(offset, fill)) {
        inner_.readAt(offset, into);
        return;
    }
    std::copy_n(bytes_, n, into.begin());
}

std::span<const std::uint8_t> WindowedByteSource::refill(std::uint64_t offset, std::size_t n) const {
    const std::uint64_t size = inner_.size();
    if (offset >= size) return {};
    n = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(n, kMaxViewBytes), size - offset));
    if (packedRead(offset, n)) {
        const auto fill = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, size - offset));
        if (fillWindow(offset, fill)) return {bytes_, filled_};
    }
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
