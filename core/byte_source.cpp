#include "core/byte_source.h"

#include <algorithm>
#include <stdexcept>

#include "core/file_reader.h"

namespace viewer {

void MemoryByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) throw std::runtime_error(kFileReadFailedMessage);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
}

std::vector<std::uint8_t> readBytesAt(const ByteSource& source, std::uint64_t offset, std::size_t count) {
    if (offset > source.size() || count > source.size() - offset) throw std::runtime_error(kFileReadFailedMessage);
    std::vector<std::uint8_t> bytes(count);
    source.readAt(offset, bytes);
    return bytes;
}

std::vector<std::uint8_t> readAllBytes(const ByteSource& source) {
    return readBytesAt(source, 0, static_cast<std::size_t>(source.size()));
}

std::vector<std::uint8_t> readFileBytes(std::u16string_view path, std::uint64_t limit) {
    return readAllBytes(openFileReader(path, limit));
}

}  // namespace viewer
