// The binary unit every size limit is written in. Limits on text count UTF-16
// code units with the same unit: "4 Mi units" is 4 * kMiB.
#pragma once

#include <cstddef>

namespace viewer {

inline constexpr std::size_t kMiB = std::size_t{1024} * 1024;

}  // namespace viewer
