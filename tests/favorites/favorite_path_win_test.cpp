#include "favorites/favorite_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "favorites/win32_files.h"
#include "link_fixture.h"
#include "tests/favorites/folder_contents.h"

namespace viewer {
namespace {

using test::fixturePath;
using test::messageOf;

TEST(CheckFavoritePath, AcceptsExistingAndNewFilesInAPlainFolder) {
    test::TempDir root;
    test::writeBytes(root.path() / "memo.json", "{}");
    EXPECT_NO_THROW(checkFavoritePath(root.text(), root.file(u"memo.json")));
    EXPECT_NO_THROW(checkFavoritePath(root.text(), root.file(u"new.json")));
    EXPECT_NO_THROW(checkFavoritePath(root.text(), root.file(u"people/new.json")));
    EXPECT_EQ(messageOf([&] { checkFavoritePath(root.text(), root.file(u"a/b/c.json")); }), kOutsideFavoritesMessage);
    EXPECT_EQ(messageOf([&] { checkFavoritePath(root.text(), root.file(u"../x.json")); }), kOutsideFavoritesMessage);
    EXPECT_EQ(messageOf([&] { checkFavoritePath(root.text(), root.file(u"X.JSON")); }), kOutsideFavoritesMessage);
    EXPECT_EQ(messageOf([&] { checkFavoritePath(root.text(), u"Q:\\elsewhere\\x.json"); }), kOutsideFavoritesMessage);
}

TEST(CheckFavoritePath, ResolvesRelativePathsAgainstTheCurrentFolder) {
    test::TempDir folder;
    std::filesystem::create_directories(folder.path() / "fav");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    EXPECT_NO_THROW(checkFavoritePath(u"fav", u"fav\\x.json"));
    EXPECT_NO_THROW(checkFavoritePath(u"fav", folder.file(u"fav/x.json")));
    EXPECT_EQ(messageOf([] { checkFavoritePath(u"fav", u"x.json"); }), kOutsideFavoritesMessage);
    EXPECT_EQ(messageOf([] { checkFavoritePath(u"fav", u"fav\\..\\x.json"); }), kOutsideFavoritesMessage);
    std::filesystem::current_path(previous);
}

TEST(CheckFavoritePath, RefusesALinkAboveOrAtTheFavoritesFolder) {
    REQUIRE_LINK_FIXTURE();
    ASSERT_TRUE(isReparsePoint(fixturePath(u"linked-root/root")));
    for (const std::u16string name : {u"memo.json", u"new.json", u"people\\new.json"}) {
        EXPECT_EQ(messageOf([&] { checkFavoritePath(fixturePath(u"linked-root/root"), fixturePath(u"linked-root/root/") + name); }),
                  kLinkedFolderMessage);
        EXPECT_EQ(messageOf([&] { checkFavoritePath(fixturePath(u"linked-ancestor/parent/fav"), fixturePath(u"linked-ancestor/parent/fav/") + name); }),
                  kLinkedFolderMessage);
    }
    // The range is checked first: a path outside keeps its own message.
    EXPECT_EQ(messageOf([&] { checkFavoritePath(fixturePath(u"linked-root/root"), fixturePath(u"linked-root/x.json")); }),
              kOutsideFavoritesMessage);
    // The same files through their real folders are fine.
    EXPECT_NO_THROW(checkFavoritePath(fixturePath(u"linked-root/real"), fixturePath(u"linked-root/real/memo.json")));
    EXPECT_NO_THROW(checkFavoritePath(fixturePath(u"linked-ancestor/realparent/fav"), fixturePath(u"linked-ancestor/realparent/fav/memo.json")));
}

TEST(CheckFavoritePath, TestsTheDriveRootInTheLongPathFormToo) {
    // Wine shows Z:\, the Unix root and a mount point, as a reparse point.
    if (!isReparsePoint(u"Z:\\")) GTEST_SKIP() << "no drive here whose root directory is a reparse point";
    // The folders need not exist: the drive root above them does.
    for (const std::u16string root : {u"Z:\\tarnwick-no-such-folder\\fav", u"\\\\?\\Z:\\tarnwick-no-such-folder\\fav",
                                      u"\\\\?\\Z:\\tarnwick-no-such-folder\\fav\\"}) {
        for (const std::u16string name : {u"\\memo.json", u"\\people\\memo.json"}) {
            std::u16string path = root;
            if (path.back() == u'\\') path.pop_back();
            path += name;
            EXPECT_EQ(messageOf([&] { checkFavoritePath(root, path); }), kLinkedFolderMessage)
                << toUtf8(root) << " " << toUtf8(name);
        }
    }
    // A plain folder stays writable in the long form.
    test::TempDir plain;
    ASSERT_TRUE(plain.text().size() > 2 && plain.text()[1] == u':');
    const std::u16string longRoot = u"\\\\?\\" + plain.text();
    EXPECT_NO_THROW(checkFavoritePath(longRoot, longRoot + u"\\memo.json"));
    EXPECT_NO_THROW(checkFavoritePath(longRoot, longRoot + u"\\people\\memo.json"));
}

TEST(CheckFavoritePath, RefusesALinkedCategoryFolderOrFavoriteFile) {
    REQUIRE_LINK_FIXTURE();
    const std::u16string root = fixturePath(u"linked-category/root");
    EXPECT_EQ(messageOf([&] { checkFavoritePath(root, root + u"\\people\\memo.json"); }), kLinkedFavoriteMessage);
    EXPECT_EQ(messageOf([&] { checkFavoritePath(root, root + u"\\people\\new.json"); }), kLinkedFavoriteMessage);
    EXPECT_NO_THROW(checkFavoritePath(root, root + u"\\top.json"));

    // A link named like a favorite file (here one to a folder, which Wine marks).
    const std::u16string files = fixturePath(u"linked-file/root");
    EXPECT_EQ(messageOf([&] { checkFavoritePath(files, files + u"\\dirlink.json"); }), kLinkedFavoriteMessage);
    EXPECT_NO_THROW(checkFavoritePath(files, files + u"\\plain.json"));
}

TEST(CheckFavoritePath, RefusesASymbolicLinkToAFile) {
    REQUIRE_LINK_FIXTURE();
    const std::u16string files = fixturePath(u"linked-file/root");
    if (!isReparsePoint(files + u"\\memo.json")) {
        GTEST_SKIP() << "this platform shows a symbolic link to a file as a plain file (Wine 8 does), so no "
                        "attribute query can tell it from one";
    }
    EXPECT_EQ(messageOf([&] { checkFavoritePath(files, files + u"\\memo.json"); }), kLinkedFavoriteMessage);
}

TEST(CheckFavoritePath, RefusesAPathWhoseAttributesCannotBeRead) {
    REQUIRE_LINK_FIXTURE();
    // Each of these is a link to itself: the attribute query fails with a
    // loop, which proves nothing about the path not being a link.
    const std::u16string root = fixturePath(u"looped/root");
    ASSERT_EQ(GetFileAttributesW(wide(root + u"\\people")), INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(messageOf([&] { checkFavoritePath(root, root + u"\\people\\memo.json"); }), kLinkedFavoriteMessage);
    EXPECT_EQ(messageOf([&] { checkFavoritePath(root, root + u"\\loop.json"); }), kLinkedFavoriteMessage);
    const std::u16string loopedRoot = fixturePath(u"looped/root-loop");
    EXPECT_EQ(messageOf([&] { checkFavoritePath(loopedRoot, loopedRoot + u"\\memo.json"); }), kLinkedFolderMessage);
    // Beside them, a plain favorite and a new one are fine: only absence passes.
    EXPECT_NO_THROW(checkFavoritePath(root, root + u"\\top.json"));
    EXPECT_NO_THROW(checkFavoritePath(root, root + u"\\new.json"));
    EXPECT_NO_THROW(checkFavoritePath(root, root + u"\\newcategory\\new.json"));
}

TEST(CheckFavoritePath, AcceptsAFavoritesFolderThatDoesNotExistYet) {
    test::TempDir folder;
    const std::u16string root = folder.file(u"not/yet/fav");
    EXPECT_NO_THROW(checkFavoritePath(root, root + u"\\memo.json"));
    EXPECT_NO_THROW(checkFavoritePath(root, root + u"\\people\\memo.json"));
}

TEST(IsSameFile, ComparesIdentityThenTheCaseFoldedPath) {
    test::TempDir root;
    const std::u16string a = root.file(u"A.json");
    std::u16string upperRoot = root.text();
    for (char16_t& c : upperRoot) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    // Neither exists: the paths decide.
    EXPECT_TRUE(isSameFile(a, upperRoot + u"\\a.JSON"));
    EXPECT_TRUE(isSameFile(a, root.file(u"sub/../A.json")));
    EXPECT_FALSE(isSameFile(a, root.file(u"B.json")));
    EXPECT_FALSE(isSameFile(root.file(u"Ä.json"), root.file(u"ä.json")));
    EXPECT_FALSE(isSameFile(a, u""));
    EXPECT_FALSE(isSameFile(u"", u""));

    // Two hard links to one file: same identity under different names.
    test::writeBytes(root.path() / "A.json", "{}");
    ASSERT_TRUE(CreateHardLinkW(wide(root.file(u"hard.json")), wide(a), nullptr)) << GetLastError();
    EXPECT_TRUE(isSameFile(a, root.file(u"hard.json")));
    test::writeBytes(root.path() / "other.json", "{}");
    EXPECT_FALSE(isSameFile(a, root.file(u"other.json")));
    // One exists and one does not: only the path can tell.
    EXPECT_FALSE(isSameFile(a, root.file(u"missing.json")));
}

// A file system whose identities differ between two handles to one file (a
// network share may number its files per handle): every query answers anew.
bool freshIdentityEachTime(std::u16string_view path, FileIdentity& identity) {
    static unsigned long next = 0;
    if (!queryFileIdentity(path, identity)) return false;
    identity.indexLow = ++next;
    return true;
}

TEST(IsSameFile, IdenticalNormalPathsAreOneFileWhateverTheIdentitiesSay) {
    test::TempDir root;
    const std::u16string a = root.file(u"A.json");
    test::writeBytes(root.path() / "A.json", "{}");
    test::writeBytes(root.path() / "B.json", "{}");
    EXPECT_TRUE(isSameFile(a, a, freshIdentityEachTime));
    EXPECT_TRUE(isSameFile(a, root.file(u"sub/../A.json"), freshIdentityEachTime)) << "the same normal path";
    EXPECT_FALSE(isSameFile(a, root.file(u"B.json"), freshIdentityEachTime));
    EXPECT_FALSE(isSameFile(a, u"", freshIdentityEachTime));
}

TEST(IsSameFile, TwoExistingFilesWithDifferentIdentitiesDifferWhateverTheirNames) {
    REQUIRE_LINK_FIXTURE();
    // A case-sensitive folder holding Memo.json and memo.json, two favorites.
    const std::u16string root = fixturePath(u"case-pair/root");
    ASSERT_EQ(test::treeOf(std::filesystem::path(root)), (std::vector<std::string>{"Memo.json", "memo.json"}));
    EXPECT_FALSE(isSameFile(root + u"\\Memo.json", root + u"\\memo.json"));
    EXPECT_TRUE(isSameFile(root + u"\\memo.json", root + u"\\memo.json"));
}

TEST(UniqueFavoriteName, NumbersFromTwoAlwaysFromTheBaseName) {
    test::TempDir root;
    EXPECT_EQ(uniqueFavoriteName(root.text(), u"people", u"Cat"), u"Cat");
    test::writeBytes(root.path() / "people" / "Cat.json", "{}");
    test::writeBytes(root.path() / "people" / "Cat (2).json", "{}");
    EXPECT_EQ(uniqueFavoriteName(root.text(), u"people", u"Cat"), u"Cat (3)");
    // Case does not make a name free on Windows.
    EXPECT_EQ(uniqueFavoriteName(root.text(), u"People", u"cat"), u"cat (3)");
    // "未分類" is the top level, where no Cat exists yet.
    EXPECT_EQ(uniqueFavoriteName(root.text(), u"未分類", u"Cat"), u"Cat");
    EXPECT_EQ(uniqueFavoriteName(root.text(), u"", u"Cat"), u"Cat");
    test::writeBytes(root.path() / "Cat.json", "{}");
    EXPECT_EQ(uniqueFavoriteName(root.text(), u"未分類", u"Cat"), u"Cat (2)");
    // A folder of the name is taken too.
    std::filesystem::create_directories(root.path() / "Dog.json");
    EXPECT_EQ(uniqueFavoriteName(root.text(), u"", u"Dog"), u"Dog (2)");
}

TEST(UniqueFavoriteName, RaisesTheNameRuleWhenTheSuffixMakesTheNameTooLong) {
    test::TempDir root;
    const std::u16string base(97, u'n');  // "base (2)" has 101 units
    EXPECT_EQ(uniqueFavoriteName(root.text(), u"", base), base);
    test::writeBytes(root.path() / (std::string(97, 'n') + ".json"), "{}");
    EXPECT_EQ(messageOf([&] { uniqueFavoriteName(root.text(), u"", base); }), kInvalidNameMessage);
    EXPECT_EQ(messageOf([&] { uniqueFavoriteName(root.text(), u"", u"con"); }), kInvalidNameMessage);
    EXPECT_EQ(messageOf([&] { uniqueFavoriteName(root.text(), u"a/b", u"Cat"); }), kInvalidNameMessage);
}

}  // namespace
}  // namespace viewer
