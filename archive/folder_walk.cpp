/*
 * Decides by name alone whether a file counts as an image, which lets both folder walks skip other
 * files cheaply.
 */
#include "archive/folder_walk.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace viewer {

bool hasImageExtension(std::string_view name) {
    constexpr std::array<std::string_view, 4> kExtensions = {".png", ".jpg", ".jpeg", ".webp"};
    for (std::string_view ext : kExtensions) {
        // A name that is nothing but an extension, such as ".png", is no image.
        if (name.size() <= ext.size()) continue;
        const std::string_view tail = name.substr(name.size() - ext.size());
        // Only ASCII capitals are folded: 'P' + 32 is 'p'.
        if (std::equal(tail.begin(), tail.end(), ext.begin(),
                       [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; })) {
            return true;
        }
    }
    return false;
}

}  // namespace viewer
