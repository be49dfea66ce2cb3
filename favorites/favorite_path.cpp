#include "favorites/favorite_path.h"

#include <stdexcept>

#include "core/ascii_case.h"

namespace viewer {

namespace {

constexpr std::u16string_view kFavoriteExtension = u".json";
// Only name.json or category\name.json: categories are one level deep.
constexpr std::size_t kMaxRelativeElements = 2;

// \\?\C:... — the long-path form of a drive path.
bool hasLongDrivePrefix(std::u16string_view text) {
    return text.size() >= 6 && text.substr(0, 4) == u"\\\\?\\" && isAsciiLetter(text[4]) && text[5] == u':';
}

}  // namespace

std::u16string favoriteTargetPath(std::u16string_view root, const Favorite& favorite) {
    validateFavorite(favorite);
    const std::u16string fileName = favorite.name + std::u16string(kFavoriteExtension);
    if (favorite.category.empty()) return joinWindowsPath(root, fileName);
    return joinWindowsPath(joinWindowsPath(root, favorite.category), fileName);
}

FavoriteLocation checkFavoriteRange(std::u16string_view absoluteRoot, std::u16string_view absolutePath) {
    FavoriteLocation location{lexicallyNormal(parseWindowsPath(absoluteRoot)), lexicallyNormal(parseWindowsPath(absolutePath))};
    std::u16string rootText = formatWindowsPath(location.root);
    std::u16string pathText = formatWindowsPath(location.path);
    // One side written with \\?\ and the other without keeps different root
    // names and stays out of range; only a shared prefix is dropped.
    if (hasLongDrivePrefix(rootText) && hasLongDrivePrefix(pathText)) {
        rootText.erase(0, 4);
        pathText.erase(0, 4);
    }
    const WindowsPath relative = lexicallyRelative(parseWindowsPath(pathText), parseWindowsPath(rootText));
    const std::u16string relativeText = formatWindowsPath(relative);
    const bool outside = relativeText.empty() || !relative.rootName.empty() || relative.rootDirectory ||
                         // ".." also refuses a top-level name that itself begins with two dots.
                         relativeText.starts_with(u"..") ||
                         // The root folder itself is no favorite file, whatever its name.
                         relativeText == u"." ||
                         relative.elements.size() > kMaxRelativeElements ||
                         // Case-sensitive: files read as X.JSON are listed but never written.
                         pathExtension(pathText) != kFavoriteExtension;
    if (outside) throw std::runtime_error(kOutsideFavoritesMessage);
    return location;
}

}  // namespace viewer
