// Where a file keeps its C2PA manifest store (a JUMBF superbox): a PNG caBX
// chunk, a WebP C2PA chunk, or JPEG APP11 segments (JPEG XT boxes with the
// "JP" common identifier), in which one box may be split over several
// segments. Each finder gives no result for a file without one or a walk that
// meets damage; none raises.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace viewer {

// The data of the first caBX chunk of a PNG held in memory.
std::optional<std::span<const std::uint8_t>> findPngC2paStore(std::span<const std::uint8_t> png);

// The data of the first C2PA chunk of a RIFF/WebP file held in memory.
std::optional<std::span<const std::uint8_t>> findWebpC2paStore(std::span<const std::uint8_t> webp);

// The first JUMBF superbox carried in APP11 segments before the scan, its
// packets joined in sequence, at most kMaxC2paStoreBytes.
std::optional<std::vector<std::uint8_t>> readJpegC2paStore(std::span<const std::uint8_t> jpeg);

}  // namespace viewer
