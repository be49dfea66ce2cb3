// Reading one image for the archive by the name the file system gave, with
// the stamp it had while it was read.
#pragma once

#include <optional>
#include <string>

#include "archive/folder_walk.h"
#include "metadata/image_metadata.h"

namespace viewer {

struct ArchiveRead {
    std::optional<ImageMetadata> meta;  // absent when the file could not be read
    std::string error;                  // the user-facing message (UTF-8) when it could not
    FileStamp stamp;                    // from the open file before the read; the walk's when it did not open
    bool steady = true;                 // false when size or time moved during the read
};

// The loader's limit, reading and messages, as a file opened by hand.
ArchiveRead readArchiveImage(const std::string& path, const FileStamp& walked);

}  // namespace viewer
