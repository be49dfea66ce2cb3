// Reading one image for the archive by the name the file system gave, with
// the stamp it had while it was read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/folder_walk.h"

namespace viewer {

struct ImageBytes {
    std::vector<std::uint8_t> bytes;
    FileStamp stamp;     // taken from the open file before the read
    bool steady = true;  // false when size or time moved during the read
};

// The loader's limit and messages (the open, size and read messages).
ImageBytes readImageBytes(const std::string& path, std::size_t limit);

}  // namespace viewer
