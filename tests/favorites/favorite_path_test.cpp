/*
 * These tests cover the path rules that work on text alone: building the file path of a favorite
 * from root, category and name, and deciding whether a given path lies within the favorites
 * folder. The range check brings root and path to a normal form before comparing them, and returns
 * both forms for later use. Nothing here creates a file or folder.
 */
#include "favorites/favorite_path.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_support.h"

namespace viewer {
namespace {

using test::messageOf;

// Narrows each UTF-16 unit to one char, which is only readable for ASCII. That is enough for the
// paths in the table below, where it serves the failure output.
std::string show(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// An empty category means the file sits directly in the root.
Favorite named(std::u16string name, std::u16string category = {}) {
    Favorite f = newFavorite();
    f.name = std::move(name);
    f.category = std::move(category);
    return f;
}

TEST(FavoriteTargetPath, JoinsRootCategoryAndLowerCaseExtension) {
    EXPECT_EQ(favoriteTargetPath(u"C:\\fav", named(u"memo")), u"C:\\fav\\memo.json");
    EXPECT_EQ(favoriteTargetPath(u"C:\\fav\\", named(u"memo")), u"C:\\fav\\memo.json");
    EXPECT_EQ(favoriteTargetPath(u"C:\\fav", named(u"memo", u"people")), u"C:\\fav\\people\\memo.json");
    Favorite readFromUpperCase = named(u"Memo");
    // The path the record was read from does not influence the target: the extension is written in
    // lower case again.
    readFromUpperCase.path = u"C:\\fav\\Memo.JSON";
    EXPECT_EQ(favoriteTargetPath(u"C:\\fav", readFromUpperCase), u"C:\\fav\\Memo.json");
}

TEST(FavoriteTargetPath, ValidatesTheRecordFirst) {
    // Joined unchecked, this name or the category ".." below would lead out of the root.
    EXPECT_EQ(messageOf([] { favoriteTargetPath(u"C:\\fav", named(u"..\\x")); }), kInvalidNameMessage);
    EXPECT_EQ(messageOf([] { favoriteTargetPath(u"C:\\fav", named(u"x", u"..")); }), kInvalidNameMessage);
    Favorite wrongKind = named(u"x");
    wrongKind.kind = u"Full";
    EXPECT_EQ(messageOf([&] { favoriteTargetPath(u"C:\\fav", wrongKind); }), kInvalidKindMessage);
}

TEST(CheckFavoriteRange, AcceptsOnlyNameOrCategoryAndNameBelowTheRoot) {
    struct Case {
        std::u16string root;
        std::u16string path;
        bool inside;
    };
    const Case cases[] = {
        {u"C:\\fav", u"C:\\fav\\x.json", true},
        {u"C:\\fav", u"C:\\fav\\people\\x.json", true},
        {u"C:\\fav\\", u"C:/fav/people/x.json", true},
        {u"C:\\fav", u"C:\\fav\\people\\..\\x.json", true},
        {u"C:\\fav", u"C:\\fav\\.\\x.json", true},
        {u"C:\\fav", u"C:\\fav\\a\\b\\c.json", false},
        {u"C:\\fav", u"C:\\fav\\..\\x.json", false},
        {u"C:\\fav", u"C:\\favorites\\x.json", false},
        {u"C:\\fav", u"D:\\fav\\x.json", false},
        {u"C:\\fav", u"C:\\fav\\x.txt", false},
        {u"C:\\fav", u"C:\\fav\\X.JSON", false},
        {u"C:\\fav", u"C:\\fav\\x.Json", false},
        {u"C:\\fav", u"C:\\fav\\.json", false},
        {u"C:\\fav", u"C:\\fav\\..memo.json", false},
        {u"C:\\fav", u"C:\\fav\\x.json\\", false},
        {u"C:\\fav.json", u"C:\\fav.json", false},
        {u"C:\\fav", u"C:\\fav\\memo.json.tmp-1-1", false},
        {u"\\\\srv\\share\\fav", u"\\\\srv\\share\\fav\\x.json", true},
        {u"\\\\srv\\share\\fav", u"\\\\other\\share\\fav\\x.json", false},
        {u"\\\\?\\C:\\fav", u"\\\\?\\C:\\fav\\people\\x.json", true},
        {u"\\\\?\\C:\\fav", u"\\\\?\\C:\\fav\\a\\b\\x.json", false},
        {u"\\\\?\\C:\\fav", u"C:\\fav\\x.json", false},
        {u"C:\\fav", u"\\\\?\\C:\\fav\\x.json", false},
    };
    for (const Case& c : cases) {
        if (c.inside) {
            EXPECT_NO_THROW(checkFavoriteRange(c.root, c.path)) << show(c.path) << " in " << show(c.root);
        } else {
            EXPECT_EQ(messageOf([&] { checkFavoriteRange(c.root, c.path); }), kOutsideFavoritesMessage)
                << show(c.path) << " in " << show(c.root);
        }
    }
}

TEST(CheckFavoriteRange, ReturnsTheNormalFormsForTheLinkChecks) {
    const FavoriteLocation location = checkFavoriteRange(u"C:/fav/", u"C:\\fav\\people\\.\\x.json");
    // The normal root keeps its trailing backslash, while slashes are turned and the "." part
    // disappears.
    EXPECT_EQ(formatWindowsPath(location.root), u"C:\\fav\\");
    EXPECT_EQ(formatWindowsPath(location.path), u"C:\\fav\\people\\x.json");
}

}  // namespace
}  // namespace viewer
