// Prefaulting on Windows: nothing; committed pages come as they are written.
#include "core/prefault.h"

namespace viewer {

void prefaultForWriting(std::span<std::uint8_t>) {}

}  // namespace viewer
