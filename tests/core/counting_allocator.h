// The bytes this process holds through operator new, and their high-water
// mark, counted by the replacement operators in counting_allocator.cpp.
#pragma once

#include <cstddef>

namespace viewer::testing {

std::size_t heldBytes();
// The most held at once since the last resetPeakBytes().
std::size_t peakBytes();
void resetPeakBytes();

}  // namespace viewer::testing
