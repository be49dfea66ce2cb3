// A file's size and modification time as a walk or an open file gives them,
// compared to tell whether a file changed.
#pragma once

#include <cstdint>

namespace viewer {

struct FileStamp {
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds since 1970-01-01 UTC
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace viewer
