/*
 * Converts line endings in a single pass over the text.
 */
#include "core/display_text.h"

namespace viewer {

std::u16string toDisplayText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 16);
    for (char16_t c : text) {
        // Tests the output's last unit, so "\r\n" stays whole and "\n\n" becomes two full pairs.
        if (c == u'\n' && (out.empty() || out.back() != u'\r')) out += u'\r';
        out += c;
    }
    return out;
}

}  // namespace viewer
