/*
 * Both overloads share one template that compares the end of a name with each listed extension,
 * lowercasing only the name's units.
 */
#include "core/image_names.h"

#include <algorithm>
#include <type_traits>

#include "core/ascii_case.h"

namespace viewer {
namespace {

// Entries must be lowercase, as they are compared unfolded.
constexpr std::u16string_view kImageExtensions[] = {u".png", u".jpg", u".jpeg", u".webp"};

template <class Char>
bool endsWithImageExtension(std::basic_string_view<Char> name) {
    for (std::u16string_view extension : kImageExtensions) {
        // Also keeps the subtraction below from wrapping on names shorter than the extension.
        if (name.size() <= extension.size()) continue;
        const auto tail = name.substr(name.size() - extension.size());
        if (std::equal(tail.begin(), tail.end(), extension.begin(), [](Char a, char16_t b) {
                // Going through the unsigned type stops a signed char from sign-extending: byte
                // 0xE9 becomes 0x00E9, not 0xFFE9.
                return lowerAsciiUnit(static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(a))) == b;
            })) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isImageFileName(std::u16string_view name) { return endsWithImageExtension(name); }
bool isImageFileName(std::string_view name) { return endsWithImageExtension(name); }

}  // namespace viewer
