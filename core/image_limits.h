// The largest picture the program decodes, for showing it and for reading the
// bits hidden in its pixels alike: a picture it would refuse to show is not
// worth decoding for its bits either.
#pragma once

#include <cstdint>

#include "core/units.h"

namespace viewer {

// Largest accepted width or height before scaling; also the WebP decoder's
// maximum dimension when the caller asks for full size.
inline constexpr std::uint32_t kMaxImageDimension = 32768;
// Largest decoded pixel buffer (width x height x 4).
inline constexpr std::uint64_t kMaxDecodedBytes = 256 * kMiB;

}  // namespace viewer
