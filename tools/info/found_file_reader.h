// Reads the image information of the files a walk found, each from the very
// folder it was listed in.
#pragma once

#include <memory>

#include "metadata/image_metadata.h"
#include "tools/info/folder_walk.h"

namespace viewer {

// Safe to use from several threads at once. On POSIX a file is opened by its
// name relative to its folder, and the folder again from the folder named on
// the command line one name at a time without following a link, checked to be
// the folder listed; the few folders in use stay open between files. A file
// listed as a file is not read through a link put in its place. On Windows
// the file is opened by its path.
class FoundFileReader {
public:
    FoundFileReader();
    FoundFileReader(const FoundFileReader&) = delete;
    FoundFileReader& operator=(const FoundFileReader&) = delete;
    ~FoundFileReader();

    // readImageMetadata's result and messages; the open message for a file
    // whose folder is no longer the folder listed.
    ImageMetadata read(const FoundFile& file) const;

    struct Folders;  // the platform's open folders

private:
    std::unique_ptr<Folders> folders_;
};

}  // namespace viewer
