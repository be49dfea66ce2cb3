// PNG row filters undone, for a leading part of a row: every filter predicts a
// byte from the bytes to its left and above it, never to its right, so the
// first n bytes of a row need only the first n bytes of the row before, and a
// part undone already can be widened later from where it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace viewer {

inline constexpr std::uint8_t kPngFilterTypes = 5;  // none, sub, up, average, Paeth

// Undoes `filter` over `row` in place, from byte `from` on: the bytes before
// `from` are undone already. `previous` is the same leading part of the row
// above, already undone (empty for the first row, which sees zeros above
// it). `bytesPerPixel` is at least 1. False for a filter type above 4, with
// the row left as it was.
bool unfilterPngRow(std::uint8_t filter, std::span<std::uint8_t> row, std::span<const std::uint8_t> previous,
                    std::size_t bytesPerPixel, std::size_t from = 0);

}  // namespace viewer
