/*
 * Asks the POSIX environment for the process's folder and the index file's default place; neither
 * function creates or checks anything on disk.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "archive/archive_paths.h"

namespace viewer {

std::string currentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE means the buffer was too small (4096 bytes, then 8192 and so on); any other
        // failure falls back to the root.
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::optional<std::string> defaultArchivePath() {
    // The XDG rule: a relative value is to be ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/tarnwick/archive.sqlite";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/tarnwick/archive.sqlite";
    return std::nullopt;
}

}  // namespace viewer
