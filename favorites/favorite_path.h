// Where a favorite's file lives, and the checks that keep every write inside
// the favorites folder and off links: the root, its ancestors, the category
// folder and the file itself must not be symbolic links, junctions or mount
// points.
#pragma once

#include <string>
#include <string_view>

#include "favorites/favorite.h"
#include "core/windows_path.h"

namespace viewer {

inline constexpr char kOutsideFavoritesMessage[] = "お気に入り保存先の範囲外です。";
inline constexpr char kLinkedFolderMessage[] = "リンク先のフォルダにはお気に入りを書き込めません。";
inline constexpr char kLinkedFavoriteMessage[] = "リンク先のお気に入りは変更できません。";

// root\name.json or root\category\name.json after validateFavorite (whose
// messages pass through). The extension is always the lower-case ".json".
std::u16string favoriteTargetPath(std::u16string_view root, const Favorite& favorite);

// The range part of checkFavoritePath on two absolute paths: both in normal
// form, then `path` must be name.json or category\name.json below `root`.
// Raises "お気に入り保存先の範囲外です。" otherwise. Returns the normal forms.
struct FavoriteLocation {
    WindowsPath root;
    WindowsPath path;
};
FavoriteLocation checkFavoriteRange(std::u16string_view absoluteRoot, std::u16string_view absolutePath);

// The operations below query the file system and exist in the Windows build only.

// Raises when `path` is not a favorite file location inside `root`, or when
// the root, an ancestor of it, the containing folder or the file is a link.
// Making either path absolute may raise the file-system error "absolute".
void checkFavoritePath(std::u16string_view root, std::u16string_view path);

// What the file system reports for one open handle of a file.
struct FileIdentity {
    unsigned long volumeSerial = 0;
    unsigned long indexHigh = 0;
    unsigned long indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of an existing file; false when it cannot be opened.
bool queryFileIdentity(std::u16string_view path, FileIdentity& identity);
using FileIdentityQuery = bool (*)(std::u16string_view path, FileIdentity& identity);

// The same absolute normal path; else the same file identity (volume serial
// number and file index) when both exist; else the same absolute normal path
// ignoring the case of a to z. `identityOf` stands for the file system in tests.
bool isSameFile(std::u16string_view pathA, std::u16string_view pathB, FileIdentityQuery identityOf = queryFileIdentity);

// The first of baseName, "baseName (2)", "baseName (3)", … whose target path in
// `category` ("未分類" meaning the top level) does not exist yet. Raises the
// name-rule message when a candidate breaks it, and the file-system error
// "exists" when a status query fails for another reason than absence.
std::u16string uniqueFavoriteName(std::u16string_view root, std::u16string_view category, std::u16string_view baseName);

}  // namespace viewer
