// The order in which Explorer lists file names, written out rather than taken
// from StrCmpLogicalW: Wine's version overflows on long runs of digits, and
// generators put 10- to 20-digit seeds into file names.
#pragma once

#include <string_view>

namespace viewer {

// Negative when `a` sorts before `b`, 0 only for identical names, positive
// after. Runs of ASCII digits compare by value whatever their length (equal
// values: fewer leading zeros first); other characters compare one code point
// at a time with A-Z folded to a-z; names equal under those rules fall back to
// plain code-point order, so the order is total.
int compareImageNames(std::u16string_view a, std::u16string_view b);

inline bool imageNameLess(std::u16string_view a, std::u16string_view b) {
    return compareImageNames(a, b) < 0;
}

}  // namespace viewer
