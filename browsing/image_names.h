// Which directory entries count as images when a folder is browsed: the
// extensions the decoders read, in any letter case.
#pragma once

#include <string_view>

namespace viewer {

// ".png", ".jpg", ".jpeg" or ".webp" at the end, A-Z in either case, with at
// least one character before the dot (".png" alone is a hidden name, not an
// image).
bool isImageFileName(std::u16string_view name);

}  // namespace viewer
