/*
 * Turns path strings into the one normalized spelling the archive stores, and into the file system
 * library's own type for opening files. Normalizing works on text alone: the root is measured and
 * split off, the rest is cut into names that are folded on a stack, and both are joined again. The
 * disk is not consulted, so a path need not exist.
 */
#include "archive/archive_paths.h"

#include <vector>

#include "archive/wtf8.h"

namespace viewer {

std::filesystem::path fsPath(const std::string& path) {
#ifdef _WIN32
    const std::u16string wide = fromWtf8(path);
    // Each UTF-16 unit becomes one wchar_t, which is 16 bits wide on Windows, so unpaired
    // surrogates pass through unchanged.
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
    return std::filesystem::path(path);
#endif
}

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// The root part of an absolute path ("/", "C:\", "\\server\share\"), or empty.
std::size_t rootLength(const std::string& path) {
#ifdef _WIN32
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return 3;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        // \\server\share\ : two more parts belong to the root.
        std::size_t at = 2;
        // For \\server\share\x the first pass stops after "server\" at 9, the second after
        // "share\" at 15, so 15 is returned.
        for (int part = 0; part < 2 && at <= path.size(); ++part) {
            while (at < path.size() && !isSeparator(path[at])) ++at;
            if (at < path.size()) ++at;
        }
        return at;
    }
    return 0;
#else
    return !path.empty() && path[0] == '/' ? 1 : 0;
#endif
}

}  // namespace

std::string absoluteArchivePath(const std::string& path, const std::string& folder) {
    std::string whole = path;
#ifdef _WIN32
    // "C:x" and "\x" name a drive's folder or root; the current drive stands in.
    if (rootLength(whole) == 0 && !whole.empty() && isSeparator(whole[0]) && folder.size() >= 2) whole = folder.substr(0, 2) + whole;
#endif
    // A folder that already ends in a separator does no harm: the doubled one yields an empty
    // part, which is skipped below.
    if (rootLength(whole) == 0) whole = folder + kPathSeparator + whole;
    const std::size_t root = rootLength(whole);
    std::string out = whole.substr(0, root);
#ifdef _WIN32
    for (char& c : out) c = c == '/' ? '\\' : c;
#endif
    std::vector<std::string> parts;
    std::size_t i = root;
    while (i < whole.size()) {
        std::size_t end = i;
        while (end < whole.size() && !isSeparator(whole[end])) ++end;
        const std::string part = whole.substr(i, end - i);
        if (part == "..") {
            // At the root there is nothing to pop, so /../a gives /a, while /a/./b/../c/ gives
            // /a/c.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    // The root brings its own separator, so one is added only between parts; a bare root stays as
    // it is.
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out.push_back(kPathSeparator);
        out += parts[k];
    }
    return out;
}

}  // namespace viewer
