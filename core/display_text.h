// Text for a multi-line edit control, which breaks lines only at CR LF.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

// Every line feed not already preceded by a carriage return gets one; nothing
// else changes (a lone carriage return stays as it is).
std::u16string toDisplayText(std::u16string_view text);

}  // namespace viewer
