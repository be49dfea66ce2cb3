/*
 * Restores a filtered row in place by adding back to each byte the value its filter predicted.
 * Predictions use restored bytes only, so rows must come top to bottom, and each loop runs left to
 * right.
 */
#include "metadata/containers/png_unfilter.h"

#include <algorithm>
#include <cstdlib>

namespace viewer {

namespace {

// Computed in int because the estimate can leave the byte range. Ties go to left, then above, as
// the encoder's do. For 50, 60 and 40 the estimate is 70, the distances are 20, 10 and 30, and
// above (60) wins.
std::uint8_t paeth(int left, int above, int upperLeft) {
    const int estimate = left + above - upperLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toUpperLeft = std::abs(estimate - upperLeft);
    if (toLeft <= toAbove && toLeft <= toUpperLeft) return static_cast<std::uint8_t>(left);
    if (toAbove <= toUpperLeft) return static_cast<std::uint8_t>(above);
    return static_cast<std::uint8_t>(upperLeft);
}

}  // namespace

bool unfilterPngRow(std::uint8_t filter, std::span<std::uint8_t> row, std::span<const std::uint8_t> previous,
                    std::size_t bytesPerPixel, std::size_t from) {
    if (filter >= kPngFilterTypes) return false;
    const std::size_t n = row.size();
    const std::size_t bpp = bytesPerPixel;
    const bool hasAbove = previous.size() >= n;
    const auto above = [&](std::size_t i) -> int { return hasAbove ? previous[i] : 0; };
    switch (filter) {
    case 0:
        break;
    case 1:
        // The first pixel has no left neighbour and stays as stored; starting at bpp also keeps i
        // - bpp from wrapping.
        for (std::size_t i = std::max(from, bpp); i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
        break;
    case 2:
        if (!hasAbove) break;
        for (std::size_t i = from; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
        break;
    case 3:
        for (std::size_t i = from; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            // The sum needs more than a byte: 255 and 254 average to 254.
            row[i] = static_cast<std::uint8_t>(row[i] + ((left + above(i)) >> 1));
        }
        break;
    case 4:
        for (std::size_t i = from; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int upperLeft = i >= bpp ? above(i - bpp) : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + paeth(left, above(i), upperLeft));
        }
        break;
    default:
        break;
    }
    return true;
}

}  // namespace viewer
