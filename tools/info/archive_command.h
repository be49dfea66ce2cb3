// tarnwick-info --index and --search: arguments in (the first is the command),
// text out through the host's writers, the exit status back.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace viewer {

inline constexpr int kIndexExitOk = 0;
inline constexpr int kIndexExitFailed = 1;  // the index could not be written, or a named path or a folder was not there
inline constexpr int kSearchExitFound = 0;
inline constexpr int kSearchExitNone = 1;   // as grep: nothing matched
inline constexpr int kArchiveExitUsage = 2; // also a query error or a missing or damaged index for --search

struct ArchiveHost {
    std::function<void(std::string_view)> out;  // bytes: paths as the system gave them, UTF-8 otherwise
    std::function<void(std::string_view)> err;  // UTF-8
    bool errIsTerminal = false;                 // the progress line goes only to a terminal
    unsigned processors = 1;                    // the default of -j
    std::function<void(const std::function<void()>& body)> onReaderThread;
    // Tests: runs between a search and the printing of its results.
    std::function<void()> afterSearch;
};

// Whether the arguments (program name excluded) are an archive command.
bool isArchiveCommand(std::span<const std::string> args);

// Arguments as the system gave them: bytes on POSIX, WTF-8 of the UTF-16
// command line on Windows.
int runArchiveCommand(std::span<const std::string> args, const ArchiveHost& host);

}  // namespace viewer
