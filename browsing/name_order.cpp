#include "browsing/name_order.h"

#include <cstddef>
#include <cstdint>

#include "core/ascii_case.h"

namespace viewer {
namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code point at `pos` and the units it takes. An unpaired surrogate stands
// for itself, so a damaged name still has a place in the order.
std::uint32_t codePointAt(std::u16string_view text, std::size_t pos, std::size_t& units) {
    const char16_t c = text[pos];
    if (isHighSurrogate(c) && pos + 1 < text.size() && isLowSurrogate(text[pos + 1])) {
        units = 2;
        return 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) + (text[pos + 1] - 0xDC00);
    }
    units = 1;
    return c;
}

std::uint32_t foldAscii(std::uint32_t c) {
    return c < 0x80 ? lowerAsciiUnit(static_cast<char16_t>(c)) : c;
}

int sign(std::int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

std::size_t digitRunEnd(std::u16string_view text, std::size_t pos) {
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    return pos;
}

// Two runs of digits by value without converting them: a seed of 20 digits
// does not fit any integer type. Leading zeros are skipped, then the longer
// significant part is larger, then the first differing digit decides.
int compareDigitRuns(std::u16string_view a, std::u16string_view b) {
    std::size_t za = 0;
    while (za + 1 < a.size() && a[za] == u'0') ++za;
    std::size_t zb = 0;
    while (zb + 1 < b.size() && b[zb] == u'0') ++zb;
    const std::u16string_view sa = a.substr(za);
    const std::u16string_view sb = b.substr(zb);
    if (sa.size() != sb.size()) return sa.size() < sb.size() ? -1 : 1;
    for (std::size_t i = 0; i < sa.size(); ++i) {
        if (sa[i] != sb[i]) return sa[i] < sb[i] ? -1 : 1;
    }
    // Same value: "7" before "07" before "007".
    return sign(static_cast<std::int64_t>(za) - static_cast<std::int64_t>(zb));
}

// With `logical`, digit runs compare by value and A-Z fold to a-z; without,
// the names compare by plain code points, the tie-break of names that the
// logical rule finds equal.
int compareNames(std::u16string_view a, std::u16string_view b, bool logical) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (logical && isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t ei = digitRunEnd(a, i);
            const std::size_t ej = digitRunEnd(b, j);
            if (const int c = compareDigitRuns(a.substr(i, ei - i), b.substr(j, ej - j))) return c;
            i = ei;
            j = ej;
            continue;
        }
        std::size_t ua = 0;
        std::size_t ub = 0;
        std::uint32_t ca = codePointAt(a, i, ua);
        std::uint32_t cb = codePointAt(b, j, ub);
        if (logical) {
            ca = foldAscii(ca);
            cb = foldAscii(cb);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        i += ua;
        j += ub;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

int compareImageNames(std::u16string_view a, std::u16string_view b) {
    if (const int c = compareNames(a, b, true)) return c;
    return compareNames(a, b, false);
}

}  // namespace viewer
