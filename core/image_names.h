// Which file names count as images, for browsing a folder, walking one for
// tarnwick-info -r and for the archive alike: the extensions the decoders
// read, in any letter case.
#pragma once

#include <string_view>

namespace viewer {

// ".png", ".jpg", ".jpeg" or ".webp" at the end, A-Z in either case, with at
// least one character before the dot (".png" alone is a hidden name, not an
// image).
bool isImageFileName(std::u16string_view name);
// The same over a POSIX name's bytes: the extensions are ASCII, so a name
// that is not UTF-8 is judged as its printed form would be.
bool isImageFileName(std::string_view name);

}  // namespace viewer
