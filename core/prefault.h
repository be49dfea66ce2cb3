// Pages of a fresh buffer made present before it is written: a buffer of a
// megabyte written once (a picture's rows inflated whole) otherwise costs a
// page fault per 4 KiB page, each an entry into the kernel; asked for at once
// (Linux's MADV_POPULATE_WRITE) they cost one. Only advice: where the system
// has no such call, the pages come as they are written, as before.
#pragma once

#include <cstddef>
#include <cstddef>
#include <cstdint>
#include <span>

namespace viewer {

// Below this a buffer is left to fault in as it is written.
inline constexpr std::size_t kPrefaultMinBytes = 256 * 1024;

void prefaultForWriting(std::span<std::uint8_t> bytes);

}  // namespace viewer
