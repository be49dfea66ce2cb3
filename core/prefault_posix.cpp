// Prefaulting on POSIX systems: madvise(MADV_POPULATE_WRITE) over the whole
// pages inside the buffer (Linux 5.14 on); elsewhere nothing.
#include <sys/mman.h>
#include <unistd.h>

#include "core/prefault.h"

namespace viewer {

void prefaultForWriting(std::span<std::uint8_t> bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes.size() < kPrefaultMinBytes) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes.size()) / page * page;
    // An older kernel refuses the advice (EINVAL): the pages then fault in as written.
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)bytes;
#endif
}

}  // namespace viewer
