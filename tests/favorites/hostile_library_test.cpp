// Names and files built to escape or overload the favorites library: every
// character the name rule forbids, in a name and in a category, through the
// save; path climbing through the category; a favorite file one byte over
// its size limit in the middle of a scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "favorites/favorite_file.h"
#include "favorites/favorite_save.h"
#include "favorites/library_scan.h"
#include "tests/favorites/folder_contents.h"

namespace viewer {
namespace {

using test::messageOf;
using test::treeOf;
using test::writeBytes;

Favorite favoriteNamed(std::u16string name, std::u16string category) {
    Favorite favorite = newFavorite();
    favorite.name = std::move(name);
    favorite.category = std::move(category);
    favorite.prompt.assign(1, u'p');
    return favorite;
}

// The nine path characters of Windows and every control character.
std::vector<char16_t> forbiddenCharacters() {
    std::vector<char16_t> all = {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'};
    for (char16_t c = 0; c < 0x20; ++c) all.push_back(c);
    return all;
}

TEST(HostileLibrary, NoForbiddenCharacterInANameOrCategoryReachesTheDisk) {
    test::TempDir root;
    for (const char16_t c : forbiddenCharacters()) {
        const std::u16string bad{u'a', c, u'b'};
        const unsigned code = c;
        EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), favoriteNamed(bad, u""), false); }), kInvalidNameMessage)
            << "name with U+" << std::hex << code;
        EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), favoriteNamed(u"memo", bad), false); }), kInvalidNameMessage)
            << "category with U+" << std::hex << code;
    }
    // Climbing out through the category or the name is the same refusal.
    for (const std::u16string_view climb : {u"..", u"..\\..\\x", u"../x", u"C:\\x", u"\\\\server\\share"}) {
        EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), favoriteNamed(u"memo", std::u16string(climb)), false); }), kInvalidNameMessage)
            << toUtf8(climb);
        EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), favoriteNamed(std::u16string(climb), u""), false); }), kInvalidNameMessage)
            << toUtf8(climb);
    }
    EXPECT_TRUE(treeOf(root.path()).empty()) << "a refused save left something behind";
}

TEST(HostileLibrary, AFavoriteFileOneByteOverTheLimitIsListedAsUnreadable) {
    test::TempDir folder;
    const auto fav = folder.path() / "favorites";
    const std::string good = toUtf8(favoriteToJson(favoriteNamed(u"good", u"")));
    writeBytes(fav / "good.json", good);
    // Valid JSON padded with the spaces the reader allows after the value.
    std::string over = good;
    over.resize(kMaxFavoriteFileBytes + 1, ' ');
    writeBytes(fav / "huge.json", over);

    const std::vector<Favorite> list = scanLibrary(folder.file(u"favorites"), u"");
    ASSERT_EQ(list.size(), 2u);
    for (const Favorite& f : list) {
        if (f.name == u"huge") {
            EXPECT_EQ(f.loadError, u"ファイルが読み取り上限を超えています。画像は128MBまでです。");
            EXPECT_TRUE(f.prompt.empty());
        } else {
            EXPECT_EQ(f.name, u"good");
            EXPECT_TRUE(f.loadError.empty());
            EXPECT_EQ(f.prompt, u"p");
        }
    }
}

}  // namespace
}  // namespace viewer
