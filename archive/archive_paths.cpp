/*
 * Makes a typed path absolute and judges what an unreachable one means. Both ways of making it
 * absolute split the path into a root and its parts and join them again, but treat ".."
 * differently: absoluteArchivePath folds it by name without asking the file system, while
 * resolvedArchivePath asks the platform half about links at each ".." and has the result respelled
 * at the end. parentByName, joined and isBelowFolder look for kPathSeparator only, so their paths
 * must already use it throughout.
 */
#include "archive/archive_paths.h"

#include <optional>
#include <system_error>
#include <vector>

#include "archive/wtf8.h"

namespace viewer {

std::filesystem::path fsPath(const std::string& path) {
#ifdef _WIN32
    // A narrow string would be read in the process's code page on Windows, so the name is handed
    // over as UTF-16.
    const std::u16string wide = fromWtf8(path);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
    return std::filesystem::path(path);
#endif
}

// The platform halves (archive_paths_posix.cpp, archive_paths_win.cpp).
bool isLinkPath(const std::string& path);
std::optional<std::string> linkTarget(const std::string& path);
bool sameFileName(std::string_view a, std::string_view b);
// `path` (absolute, its root `root` bytes long) with each part that exists
// spelled as the file system spells it (Windows finds a name in any case).
std::string systemSpelling(std::string path, std::size_t root);

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

}  // namespace

std::size_t rootLength(std::string_view path) {
#ifdef _WIN32
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return 3;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        // \\server\share\ : two more parts belong to the root.
        std::size_t at = 2;
        // For \\server\share\x `at` goes from 2 to 9 past the server and to 15 past the share, so
        // the root includes its trailing separator if there is one.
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

namespace {

// The parts of `whole` after its root, "." dropped.
std::vector<std::string> partsOf(const std::string& whole, std::size_t root) {
    std::vector<std::string> parts;
    std::size_t i = root;
    while (i < whole.size()) {
        std::size_t end = i;
        while (end < whole.size() && !isSeparator(whole[end])) ++end;
        std::string part = whole.substr(i, end - i);
        // Empty parts come from doubled or trailing separators. ".." is passed on, since the two
        // callers treat it differently.
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        i = end + 1;
    }
    return parts;
}

std::string rootOf(const std::string& whole) {
    std::string out = whole.substr(0, rootLength(whole));
#ifdef _WIN32
    for (char& c : out) c = c == '/' ? '\\' : c;
#endif
    return out;
}

std::string joined(const std::string& folder, const std::string& part) {
    return !folder.empty() && folder.back() == kPathSeparator ? folder + part : folder + kPathSeparator + part;
}

// Made absolute against `folder`; "C:x" and "\x" name a drive's folder or root.
std::string madeAbsolute(const std::string& path, const std::string& folder) {
    std::string whole = path;
#ifdef _WIN32
    if (rootLength(whole) == 0 && !whole.empty() && isSeparator(whole[0]) && folder.size() >= 2) whole = folder.substr(0, 2) + whole;
#endif
    if (rootLength(whole) == 0) whole = joined(folder, whole);
    return whole;
}

// "/a/b" gives "/a"; "/a" gives "/", because the separator at 0 lies inside the root. A root is
// its own parent, so ".." cannot climb above it.
std::string parentByName(const std::string& path) {
    const std::size_t root = rootLength(path);
    if (path.size() <= root) return path;
    const std::size_t at = path.find_last_of(kPathSeparator);
    return at == std::string::npos || at < root ? path.substr(0, root) : path.substr(0, at);
}

}  // namespace

std::string absoluteArchivePath(const std::string& path, const std::string& folder) {
    const std::string whole = madeAbsolute(path, folder);
    std::string out = rootOf(whole);
    std::vector<std::string> kept;
    for (std::string& part : partsOf(whole, rootLength(whole))) {
        if (part == "..") {
            // With nothing kept the path is at its root, and ".." is dropped: "/../a" gives "/a".
            if (!kept.empty()) kept.pop_back();
        } else {
            kept.push_back(std::move(part));
        }
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k) out.push_back(kPathSeparator);
        out += kept[k];
    }
    return out;
}

std::string resolvedArchivePath(const std::string& path) {
    const std::string whole = madeAbsolute(path, currentFolder());
    std::string out = rootOf(whole);
    for (const std::string& part : partsOf(whole, rootLength(whole))) {
        if (part != "..") {
            out = joined(out, part);
            continue;
        }
        // The parent the file system gives: that of the folder a link names.
        if (isLinkPath(out)) {
            // Where /home/link names /data/pics, "/home/link/../x" becomes "/data/x", not
            // "/home/x". A link whose target cannot be had falls through to the parent by name.
            if (const std::optional<std::string> target = linkTarget(out)) {
                out = parentByName(*target);
                continue;
            }
        }
        out = parentByName(out);
    }
    // Measured again because a link may have led to another root, and before the call, whose move
    // may empty `out`.
    const std::size_t root = rootLength(out);
    return systemSpelling(std::move(out), root);
}

bool isBelowFolder(std::string_view path, std::string_view folder) {
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    // The prefix must end at a separator: "/a/bc" is not below "/a/b".
    return folder.back() == kPathSeparator || path[folder.size()] == kPathSeparator;
}

Absence absenceOf(const std::string& path) {
    const std::size_t root = rootLength(path);
    if (path.size() <= root) return Absence::OutOfReach;  // a root that is not there: a drive or share away
    const std::string parent = parentByName(path);
    // A parent that is a root ends in its separator, another does not: "/a" skips 1 byte, "/a/b"
    // skips 3.
    const std::string name = path.substr(parent.size() + (parent.back() == kPathSeparator ? 0 : 1));
    std::error_code error;
    std::filesystem::directory_iterator it(fsPath(parent), error);
    if (error) return Absence::OutOfReach;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return Absence::OutOfReach;
#ifdef _WIN32
        const std::u16string wide = it->path().filename().u16string();
        const std::string entry = toWtf8(wide);
#else
        const std::string entry = it->path().filename().string();
#endif
        // There, yet not reached: a link to nowhere, a folder it may not enter.
        if (sameFileName(entry, name)) return Absence::OutOfReach;
    }
    // A failed increment makes the iterator the end one, so a listing cut short leaves the loop
    // like a complete one; without this test it would count as Gone.
    if (error) return Absence::OutOfReach;
    return Absence::Gone;
}

}  // namespace viewer
