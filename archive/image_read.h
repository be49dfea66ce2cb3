// Reading one image for the archive as the walk found it, with the stamp it
// had while it was read.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/file_stamp.h"
#include "core/folder_walk.h"
#include "metadata/image_metadata.h"

namespace viewer {

struct ArchiveRead {
    std::optional<ImageMetadata> meta;  // absent when the file could not be read
    std::string error;                  // the user-facing message (UTF-8) when it could not
    // From the open file before the read (the walk's when it did not open);
    // when it moved during the read, the time it had afterwards.
    FileStamp stamp;
    bool steady = true;  // false when size or time moved during the read
};

// Called once the stamp is taken and before the bytes are read, so that a
// test can change the file exactly there; the path in the archive's form.
using AfterStamp = std::function<void(const std::string& path)>;

// The loader's limit, reading and messages, the file opened as core's walk
// opens what it found: from its folder as listed, no link followed that was
// not listed as one, a regular file only, never waiting on a pipe.
ArchiveRead readArchiveImage(OpenFolders& folders, const WalkedFile& file, const AfterStamp& afterStamp = {});

}  // namespace viewer
