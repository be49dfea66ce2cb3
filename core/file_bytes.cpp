/*
 * Reads a whole file through a temporary reader that lives until the copy is complete.
 */
#include "core/file_reader.h"

namespace viewer {

std::vector<std::uint8_t> readFileBytes(std::u16string_view path, std::uint64_t limit) {
    return readAllBytes(openFileReader(path, limit));
}

}  // namespace viewer
