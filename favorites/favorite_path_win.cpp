#include "favorites/favorite_path.h"

#include <stdexcept>

#include "core/ascii_case.h"
#include "favorites/win32_files.h"

namespace viewer {

// No access right is asked for, and every sharing mode is allowed, so a file
// that another program holds open still answers.
bool queryFileIdentity(std::u16string_view path, FileIdentity& identity) {
    UniqueHandle file(CreateFileW(wide(std::u16string(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.get(), &information)) return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

namespace {

// How many leading elements of an absolute path name its volume rather than
// folders on it: none after a drive (C:\fav), the share after a server
// (\\srv\share\fav), the drive or volume after the long prefix
// (\\?\C:\fav, \\?\Volume{…}\fav), and UNC, server and share after
// \\?\UNC. Above that depth nothing is a directory whose attributes could
// be read.
std::size_t volumeElementCount(const WindowsPath& path) {
    if (path.rootName.size() == 2 && path.rootName[1] == u':') return 0;
    if (path.rootName == u"\\\\?" || path.rootName == u"\\\\.") {
        if (!path.elements.empty() && equalsIgnoringAsciiCase(path.elements[0], u"UNC")) return 3;
        return 1;
    }
    return path.rootName.starts_with(u"\\\\") ? 1 : 0;
}

// The text to query for one ancestor of the favorites folder. At the volume's
// own level the trailing separator names its root directory: \\?\C: alone
// is the volume device, \\?\C:\ the drive's root, as C:\ is in the short form.
std::u16string ancestorQueryPath(const WindowsPath& ancestor) {
    std::u16string text = formatWindowsPath(ancestor);
    if (ancestor.elements.size() == volumeElementCount(ancestor) && !text.empty() && text.back() != u'\\') text += u'\\';
    return text;
}

// Whether a write through `path` could end up somewhere else: the path
// carries the reparse-point attribute, or its attributes cannot be read for
// another reason than its absence (a loop of links, a denied access, a
// sharing error), so nothing shows that it is not a link.
bool mayBeLink(std::u16string_view path) {
    const DWORD attributes = GetFileAttributesW(wide(std::u16string(path)));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

void checkFavoritePath(std::u16string_view root, std::u16string_view path) {
    const FavoriteLocation location = checkFavoriteRange(fullPathName(root), fullPathName(path));

    // A link anywhere above the favorites folder would send every write
    // somewhere else; a path that does not exist yet cannot be one.
    WindowsPath ancestor = location.root;
    const std::size_t volumeElements = volumeElementCount(ancestor);
    for (;;) {
        if (mayBeLink(ancestorQueryPath(ancestor))) throw std::runtime_error(kLinkedFolderMessage);
        if (ancestor.elements.size() <= volumeElements) break;
        ancestor.elements.pop_back();
    }

    WindowsPath parent = location.path;
    parent.elements.pop_back();  // the range check guarantees a file name
    if (mayBeLink(formatWindowsPath(parent)) || mayBeLink(formatWindowsPath(location.path))) {
        throw std::runtime_error(kLinkedFavoriteMessage);
    }
}

bool isSameFile(std::u16string_view pathA, std::u16string_view pathB, FileIdentityQuery identityOf) {
    if (pathA.empty() || pathB.empty()) return false;
    const std::u16string normalA = lexicallyNormal(fullPathName(pathA));
    const std::u16string normalB = lexicallyNormal(fullPathName(pathB));
    // One path names one file, whatever a file system that numbers its files
    // per handle reports: re-saving a favorite unchanged must not find
    // another file to overwrite.
    if (normalA == normalB) return true;
    FileIdentity a;
    FileIdentity b;
    // Two files that both answer are the same exactly when the file system
    // says so: a case-sensitive folder can hold Memo.json and memo.json.
    if (identityOf(pathA, a) && identityOf(pathB, b)) return a == b;
    // Not both existing (a rename target, say): NTFS compares names without
    // regard to case, which for our purposes is enough in the a-z range.
    return equalsIgnoringAsciiCase(normalA, normalB);
}

std::u16string uniqueFavoriteName(std::u16string_view root, std::u16string_view category, std::u16string_view baseName) {
    Favorite candidate = newFavorite();
    if (category != kUncategorizedLabel) candidate.category.assign(category);
    candidate.name.assign(baseName);
    for (unsigned long long n = 2;; ++n) {
        if (!pathExists(favoriteTargetPath(root, candidate))) return candidate.name;
        // Always baseName plus the number, never the previous candidate plus another.
        candidate.name = std::u16string(baseName) + u" (";
        for (char c : std::to_string(n)) candidate.name += static_cast<char16_t>(c);
        candidate.name += u')';
    }
}

}  // namespace viewer
