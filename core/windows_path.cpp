/*
 * Handles Windows paths purely as text, without touching the file system. parseWindowsPath splits
 * a path into root name, root directory flag and elements; the normal and relative forms are
 * computed on that structure, and formatWindowsPath joins it again with backslashes. An empty last
 * element stands for a trailing separator. The file name, stem and extension helpers skip the
 * parse and cut the text after the root name. Elements are compared exactly, so names differing
 * only in letter case count as different.
 */
#include "core/windows_path.h"

#include "core/ascii_case.h"

namespace viewer {

bool isPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Counts the leading units that form the root name: 2 for "C:\a", 3 for "\\?\C:\a", 5 for
// "\\srv\share" (the share becomes an element) and 0 for "\a".
std::size_t windowsRootNameLength(std::u16string_view text) {
    const std::size_t n = text.size();
    if (n >= 2 && isAsciiLetter(text[0]) && text[1] == u':') return 2;
    if (n == 0 || !isPathSeparator(text[0])) return 0;
    if (n >= 4 && isPathSeparator(text[3]) && (n == 4 || !isPathSeparator(text[4])) &&
        ((isPathSeparator(text[1]) && (text[2] == u'?' || text[2] == u'.')) || (text[1] == u'?' && text[2] == u'?'))) {
        return 3;
    }
    if (n >= 3 && isPathSeparator(text[1]) && !isPathSeparator(text[2])) {
        std::size_t end = 2;
        while (end < n && !isPathSeparator(text[end])) ++end;
        return end;
    }
    return 0;
}

std::u16string pathFileName(std::u16string_view text) {
    // With the root name cut off first, "C:a.txt" gives "a.txt", and "\\srv" gives an empty name
    // rather than "srv".
    const std::u16string_view afterRoot = text.substr(windowsRootNameLength(text));
    const std::size_t cut = afterRoot.find_last_of(u"\\/");
    return std::u16string(cut == std::u16string_view::npos ? afterRoot : afterRoot.substr(cut + 1));
}

std::u16string joinWindowsPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string joined(folder);
    // "C:" joined with "a" must stay "C:a", relative to the drive's current folder; a backslash
    // would make it absolute.
    const bool bareDrive = folder.size() == 2 && isAsciiLetter(folder[0]) && folder[1] == u':';
    if (!joined.empty() && !isPathSeparator(joined.back()) && !bareDrive) joined += u'\\';
    joined += name;
    return joined;
}


namespace {

bool isDot(const std::u16string& e) { return e == u"."; }
bool isDotDot(const std::u16string& e) { return e == u".."; }

}  // namespace

WindowsPath parseWindowsPath(std::u16string_view text) {
    WindowsPath path;
    std::size_t pos = windowsRootNameLength(text);
    path.rootName.assign(text.substr(0, pos));
    for (char16_t& c : path.rootName) {
        if (c == u'/') c = u'\\';
    }
    const std::size_t n = text.size();
    if (pos < n && isPathSeparator(text[pos])) {
        path.rootDirectory = true;
        while (pos < n && isPathSeparator(text[pos])) ++pos;
    }
    while (pos < n) {
        std::size_t end = pos;
        while (end < n && !isPathSeparator(text[end])) ++end;
        path.elements.emplace_back(text.substr(pos, end - pos));
        pos = end;
        if (pos == n) break;
        while (pos < n && isPathSeparator(text[pos])) ++pos;
        // Separators at the very end leave an empty last element, as the
        // path library reports an empty file name for "a\b\".
        if (pos == n) path.elements.emplace_back();
    }
    return path;
}

std::u16string formatWindowsPath(const WindowsPath& path) {
    std::u16string text = path.rootName;
    if (path.rootDirectory) text += u'\\';
    for (std::size_t i = 0; i < path.elements.size(); ++i) {
        // The first element gets no separator here, so "C:a" does not turn into "C:\a"; an empty
        // last element adds just its backslash.
        if (i != 0) text += u'\\';
        text += path.elements[i];
    }
    return text;
}

// Uses the output as a stack: names are pushed and ".." pops the name before it. "a\b\..\c"
// becomes "a\c", and "a\b\.." becomes "a\", keeping the separator.
WindowsPath lexicallyNormal(const WindowsPath& path) {
    WindowsPath normal;
    normal.rootName = path.rootName;
    normal.rootDirectory = path.rootDirectory;
    std::vector<std::u16string>& out = normal.elements;
    const std::size_t count = path.elements.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string& e = path.elements[i];
        const bool last = i + 1 == count;
        if (e.empty()) {
            // Only a trailing separator produces an empty element.
            if (!out.empty() && !out.back().empty()) out.emplace_back();
        } else if (isDot(e)) {
            // "a\." is "a\": the dot goes, the separator before it stays.
            if (last && !out.empty() && !out.back().empty()) out.emplace_back();
        } else if (isDotDot(e)) {
            if (!out.empty() && !out.back().empty() && !isDotDot(out.back())) {
                out.pop_back();
                if (last && !out.empty()) out.emplace_back();
            } else if (out.empty() && normal.rootDirectory) {
                // Nothing is above the root directory.
            } else {
                if (!out.empty() && out.back().empty()) out.pop_back();
                // There is no name to cancel, as in "..\..\a" or "C:..\a", so the ".." is kept.
                out.push_back(e);
            }
        } else {
            if (!out.empty() && out.back().empty()) out.pop_back();
            out.push_back(e);
        }
    }
    // A trailing separator after ".." is dropped.
    if (out.size() >= 2 && out.back().empty() && isDotDot(out[out.size() - 2])) out.pop_back();
    if (out.size() == 1 && out.front().empty()) out.clear();
    // A path that cancels out completely, such as "a\..", becomes ".".
    if (normal.rootName.empty() && !normal.rootDirectory && out.empty()) out.emplace_back(u".");
    return normal;
}

std::u16string lexicallyNormal(std::u16string_view text) {
    // Empty text stays empty; the structured form would turn it into ".".
    if (text.empty()) return {};
    return formatWindowsPath(lexicallyNormal(parseWindowsPath(text)));
}

// Skips the leading elements both share, climbs out of the rest of base, then appends the rest of
// path: "C:\a\b" seen from "C:\a\c\d" is "..\..\b". A result without elements means no relative
// path exists, as with different roots.
WindowsPath lexicallyRelative(const WindowsPath& path, const WindowsPath& base) {
    WindowsPath relative;
    if (path.rootName != base.rootName || path.rootDirectory != base.rootDirectory) return relative;
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < path.elements.size() && b < base.elements.size() && path.elements[a] == base.elements[b]) {
        ++a;
        ++b;
    }
    if (a == path.elements.size() && b == base.elements.size()) {
        relative.elements.emplace_back(u".");
        return relative;
    }
    long long climb = 0;
    for (; b < base.elements.size(); ++b) {
        const std::u16string& e = base.elements[b];
        if (isDotDot(e)) {
            --climb;
        } else if (!e.empty() && !isDot(e)) {
            ++climb;
        }
    }
    // From a base of "..", the way back down to "a" passes through a folder the text does not
    // name, so there is no answer.
    if (climb < 0) return relative;
    // Only a trailing separator may be left over here: "a\" seen from "a" is ".".
    if (climb == 0 && (a == path.elements.size() || path.elements[a].empty())) {
        relative.elements.emplace_back(u".");
        return relative;
    }
    for (long long i = 0; i < climb; ++i) relative.elements.emplace_back(u"..");
    for (; a < path.elements.size(); ++a) relative.elements.push_back(path.elements[a]);
    return relative;
}

// The last dot splits the name unless it comes first: "a.tar.gz" gives "a.tar", while ".profile"
// stays whole.
std::u16string pathStem(std::u16string_view text) {
    std::u16string name = pathFileName(text);
    const std::size_t dot = name.rfind(u'.');
    if (name == u"." || name == u".." || dot == std::u16string::npos || dot == 0) return name;
    name.resize(dot);
    return name;
}

// Must test the same cases as pathStem, so that stem plus extension gives the file name back; the
// dot belongs to the extension.
std::u16string pathExtension(std::u16string_view text) {
    const std::u16string name = pathFileName(text);
    const std::size_t dot = name.rfind(u'.');
    if (name == u"." || name == u".." || dot == std::u16string::npos || dot == 0) return {};
    return name.substr(dot);
}

}  // namespace viewer
