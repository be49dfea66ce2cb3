// Starts the real tarnwick-info executable and collects what it wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace viewer::test {

struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

// Runs tarnwick-info with `args`; its output goes through files in `scratch`.
ToolRun runTarnwickInfo(const std::vector<std::u16string>& args, const std::filesystem::path& scratch);

}  // namespace viewer::test
