// Starts the real tarnwick-info executable and collects what it wrote.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace viewer::test {

struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs tarnwick-info with `args`; its output goes through files in `scratch`.
ToolRun runTarnwickInfo(const std::vector<std::u16string>& args, const std::filesystem::path& scratch);

#ifdef _WIN32
// CreateProcessW of the tool with retries; raises "cannot start
// tarnwick-info.exe (PATH): CreateProcessW failed: error N (text)".
void startTool(const std::wstring& exe, std::wstring& commandLine, STARTUPINFOW& si, PROCESS_INFORMATION& pi);
#endif

#ifndef _WIN32
// A child with its standard streams on the given descriptors, for the tests
// that need a terminal, a slow reader or the child's memory peak.
struct ToolSpawn {
    int stdoutFd = -1;
    int stderrFd = -1;
    // Run as a user that folder permissions apply to: when the tests run as
    // root, the child loses the capabilities that bypass them.
    bool withoutPermissionOverride = false;
    std::vector<std::string> environment;  // NAME=VALUE added to the test's own
};

struct ToolExit {
    int exitCode = -1;  // 127: the child could not be set up as asked
    long peakRssKib = -1;
};

int spawnTarnwickInfo(const std::vector<std::u16string>& args, const ToolSpawn& spawn);
// The arguments as bytes, for file names that are not UTF-8.
int spawnTarnwickInfo(const std::vector<std::string>& args, const ToolSpawn& spawn);
ToolRun runTarnwickInfo(const std::vector<std::string>& args, const std::filesystem::path& scratch);
ToolExit waitTarnwickInfo(int pid);
// Whether withoutPermissionOverride can take effect here (not root, or root
// allowed to drop capabilities).
bool canRunWithoutPermissionOverride();
#endif

}  // namespace viewer::test
