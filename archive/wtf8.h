// UTF-8 for every UTF-16 text, including ill-formed ones: a surrogate without
// its partner is written as the three bytes its code point would take. The
// archive keeps and compares texts in this form, so a name or prompt that is
// not well-formed UTF-16 is still stored, found and given back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

std::string toWtf8(std::u16string_view text);

// The exact inverse of toWtf8 for its output; any other byte that is not part
// of a UTF-8 sequence becomes the code unit of the same value.
std::u16string fromWtf8(std::string_view bytes);

// Number of code points (a lone surrogate counts as one).
std::size_t codePointCount(std::string_view wtf8);

}  // namespace viewer
