// Where the thumbnail cache of an index lives: beside it, named after it.
#pragma once

#include <string>

namespace viewer {

// "-thumbnails" goes before the file name's last extension, or at its end
// when it has none: archive.sqlite -> archive-thumbnails.sqlite,
// idx -> idx-thumbnails. A dot that starts the name or sits in a folder's
// name is no extension. Paths are WTF-8 with '/' or '\' between folders.
std::string thumbnailCachePath(const std::string& indexPath);

}  // namespace viewer
