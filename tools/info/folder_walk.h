// The files tarnwick-info reads for a folder named on the command line: its
// images, and with -r those of its sub-folders, in the order they are printed.
#pragma once

#include <functional>
#include <memory>

#include "tools/info/folder_list.h"
#include "tools/info/path_name.h"

namespace viewer {

// A file to read: found in a folder, or named on the command line.
struct FoundFile {
    std::shared_ptr<const WalkedFolder> folder;  // null for a file named on the command line
    PathName name;                               // in the folder; the argument itself when named
    PathName path;                               // what is printed (displayPath)
    bool throughLink = false;                    // listed as a link to a file
};

struct WalkVisitor {
    std::function<void(FoundFile&& file)> file;
    // A folder that could not be listed, where its files would have come.
    std::function<void(const PathName& folder, const char* message)> folderError;
};

// Calls `visit` for each .png, .jpg, .jpeg and .webp file (any letter case)
// of `folder` in UTF-16 code-unit order of the printed names (names printed
// alike in the order of their bytes); with `recursive` each sub-folder is
// walked where its name sorts among the files. Depth-first with a stack of
// its own, so a deep tree needs no deep recursion. A sub-folder is listed
// while the folders above it are still open, after the files sorted before it
// were visited.
void walkFolder(PathView folder, bool recursive, const WalkVisitor& visit);

}  // namespace viewer
