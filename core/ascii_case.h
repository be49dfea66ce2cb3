// ASCII-only case folding. Setting keys are English words a generator writes,
// and Windows compares file names case-blind for A to Z in the rules kept
// here; folding anything beyond A-Z would make keys such as a Turkish dotted I
// compare equal to keys the generator never wrote.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer {

inline bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline char16_t lowerAsciiUnit(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

inline std::u16string lowerAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = lowerAsciiUnit(c);
    return out;
}

// Equal when the texts are equal after folding A to Z only; other letters
// (Ä, fullwidth Ａ) are compared as they are.
inline bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAsciiUnit(a[i]) != lowerAsciiUnit(b[i])) return false;
    }
    return true;
}

}  // namespace viewer
