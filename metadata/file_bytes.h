// Loading a whole file into memory within a byte limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace viewer {

// One open, one size query, one read. Raises std::runtime_error with the
// user-facing message when the file cannot be opened, is larger than `limit`
// (or its size is unknown), or cannot be read completely.
std::vector<std::uint8_t> readFileBytes(std::u16string_view path, std::size_t limit);

}  // namespace viewer
