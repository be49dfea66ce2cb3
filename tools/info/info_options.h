// tarnwick-info's command line: the options and the paths to read.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tools/info/command_line.h"
#include "core/path_name.h"

namespace viewer {

// Receives UTF-8 text, one whole record or message per call.
using WriteUtf8 = std::function<void(std::string_view)>;

struct InfoOptions {
    bool json = false;       // --json: JSON Lines
    bool recursive = false;  // -r: into sub-folders
    unsigned jobs = 1;       // -j N: reading threads
    std::vector<PathName> paths;
};

// args excludes the program name; on POSIX they are the bytes the system
// gave, on Windows the UTF-16 command line. The grammar of command_line.h:
// options first, "--" ends them; -j takes its number attached or as the next
// argument and defaults to `processors` (at most kMaxInfoJobs). On a usage
// error writes the message and the usage text to `err` and gives nothing.
std::optional<InfoOptions> parseInfoOptions(std::span<const PathName> args, unsigned processors, const WriteUtf8& err);

}  // namespace viewer
