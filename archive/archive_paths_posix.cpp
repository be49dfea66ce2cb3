#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "archive/archive_paths.h"

namespace viewer {

constexpr const char* kNoCurrentFolderMessage = "現在のフォルダーがありません（削除されたかもしれません）。絶対パスで指定してください。";

std::string currentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // A deleted current folder (ENOENT) must not be taken for "/".
        if (errno != ERANGE) throw std::runtime_error(kNoCurrentFolderMessage);
        buffer.resize(buffer.size() * 2);
    }
    // Linux's getcwd may answer "(unreachable)/..." for a folder outside the root.
    if (buffer[0] != '/') throw std::runtime_error(kNoCurrentFolderMessage);
    return buffer.data();
}

bool isLinkPath(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::optional<std::string> linkTarget(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

bool sameFileName(std::string_view a, std::string_view b) { return a == b; }

// A name is found only by its own bytes: it is spelled as the system spells it.
std::string systemSpelling(std::string path, std::size_t) { return path; }

std::optional<std::string> defaultArchivePath() {
    // The XDG rule: a relative value is to be ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/tarnwick/archive.sqlite";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/tarnwick/archive.sqlite";
    return std::nullopt;
}

}  // namespace viewer
