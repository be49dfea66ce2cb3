/*
 * Serves bounds-checked reads from memory, records the reads passed on to another source, and
 * copies ranges into new buffers.
 */
#include "core/byte_source.h"

#include <algorithm>
#include <stdexcept>

#include "core/file_messages.h"

namespace viewer {

void MemoryByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Subtracting only after the first test avoids an overflowing offset + size: of 10 bytes, 3
    // from offset 8 raises, as 3 > 2.
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) throw std::runtime_error(kFileReadFailedMessage);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
}

void CountingByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Recorded before the inner read, so a read that throws is counted too.
    reads_.push_back({offset, offset + into.size()});
    inner_.readAt(offset, into);
}

std::uint64_t CountingByteSource::bytesRead() const {
    std::uint64_t total = 0;
    for (const ByteRange& r : reads_) total += r.end - r.begin;
    return total;
}

std::uint64_t CountingByteSource::bytesReadIn(const ByteRange& range) const {
    std::uint64_t total = 0;
    for (const ByteRange& r : reads_) {
        // Overlap of two half-open ranges: a read of [0, 10) against [6, 20) adds 4. Disjoint
        // ranges give from >= to and must be skipped, or the difference would wrap.
        const std::uint64_t from = std::max(r.begin, range.begin);
        const std::uint64_t to = std::min(r.end, range.end);
        if (from < to) total += to - from;
    }
    return total;
}

std::vector<std::uint8_t> readBytesAt(const ByteSource& source, std::uint64_t offset, std::size_t count) {
    // Checked before the buffer is allocated, so an oversized count fails without claiming memory.
    if (offset > source.size() || count > source.size() - offset) throw std::runtime_error(kFileReadFailedMessage);
    std::vector<std::uint8_t> bytes(count);
    source.readAt(offset, bytes);
    return bytes;
}

std::vector<std::uint8_t> readAllBytes(const ByteSource& source) {
    return readBytesAt(source, 0, static_cast<std::size_t>(source.size()));
}

}  // namespace viewer
