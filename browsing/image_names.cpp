/*
 * Matches the end of a name against a fixed table of suffixes.
 */
#include "browsing/image_names.h"

#include "core/ascii_case.h"

namespace viewer {
namespace {

constexpr std::u16string_view kImageExtensions[] = {u".png", u".jpg", u".jpeg", u".webp"};

}  // namespace

bool isImageFileName(std::u16string_view name) {
    for (std::u16string_view extension : kImageExtensions) {
        // The length test comes first so that the subtraction below cannot wrap on a short name.
        if (name.size() > extension.size() &&
            equalsIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension)) {
            return true;
        }
    }
    return false;
}

}  // namespace viewer
