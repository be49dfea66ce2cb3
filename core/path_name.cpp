/*
 * Makes file names printable, joins them to folders and compares them with ASCII text, without
 * touching the file system. On POSIX a name is decoded whole first, and piece by piece if that
 * fails.
 */
#include "core/path_name.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "core/text.h"

namespace viewer {
namespace {

#ifndef _WIN32
// The length a UTF-8 sequence with this first byte has, 0 for a byte that
// starts none.
std::size_t utf8LengthFromLead(std::uint8_t lead) {
    // C0, C1 and F5..FF start no well-formed sequence, and 80..BF only continue one, so these give
    // 0.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}
#endif

}  // namespace

std::u16string displayPath(PathView path) {
#ifdef _WIN32
    return std::u16string(path);
#else
    const auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    std::u16string out;
    // A failed decode leaves `out` sized to the input, hence the clear before the retry.
    if (decodeUtf8Strict(bytes(path), out)) return out;
    // Sequence by sequence: a byte that starts no well-formed sequence is one U+FFFD.
    out.clear();
    std::u16string one;
    while (!path.empty()) {
        const std::size_t length = utf8LengthFromLead(static_cast<std::uint8_t>(path.front()));
        one.clear();
        if (length != 0 && length <= path.size() && decodeUtf8Strict(bytes(path.substr(0, length)), one)) {
            out += one;
            path.remove_prefix(length);
        } else {
            out.push_back(u'\uFFFD');
            // Dropping one byte keeps what follows: E9 2E 70 claims three bytes, fails, and
            // becomes U+FFFD, ".", "p".
            path.remove_prefix(1);
        }
    }
    return out;
#endif
}

PathName joinPath(PathView folder, PathView name) {
    PathName path(folder);
#ifdef _WIN32
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path.push_back(u'\\');
#else
    // An empty folder gets no separator, which would turn a relative name into one at the root.
    if (!path.empty() && path.back() != '/') path.push_back('/');
#endif
    path += name;
    return path;
}

bool isAscii(PathView text, std::string_view ascii) {
    // The four-iterator form also compares lengths, so a mere prefix does not match.
    return std::equal(text.begin(), text.end(), ascii.begin(), ascii.end(),
                      [](auto a, char b) { return static_cast<std::uint32_t>(a) == static_cast<unsigned char>(b); });
}

}  // namespace viewer
