#include "favorites_ui/library_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"

namespace viewer {
namespace {

using Names = std::vector<std::u16string>;

Favorite favorite(std::u16string name, std::u16string category = {}, std::u16string prompt = u"p", std::u16string negative = {}) {
    Favorite f = newFavorite();
    f.name = std::move(name);
    f.category = std::move(category);
    f.prompt = std::move(prompt);
    f.negative = std::move(negative);
    f.path = u"C:\\fav\\" + (f.category.empty() ? u"" : f.category + u"\\") + f.name + u".json";
    return f;
}

Favorite oldTemplate(std::u16string name, std::u16string text) {
    Favorite f = newFavorite();
    f.name = std::move(name);
    f.category = kOldTemplateCategory;
    f.kind = kKindFull;
    f.text = std::move(text);
    f.originType = kOriginFull;
    f.originLabel = kOldTemplateCategory;
    f.isOldTemplate = true;
    return f;
}

Names shown(const std::vector<Favorite>& entries, std::u16string_view category, std::u16string_view search,
            FavoriteSort sort = FavoriteSort::ByName) {
    Names names;
    for (std::size_t i : visibleFavoriteRows(entries, category, search, sort)) names.push_back(entries[i].name);
    return names;
}

// A small library in scan order: the top level, two categories, a folder
// named like the top level's display name, and two old templates.
std::vector<Favorite> library() {
    std::vector<Favorite> entries = {
        favorite(u"top", u"", u"a cat on a mat"),
        favorite(u"wide", u"", u"ＣＡＴ in full width"),
        favorite(u"note", u"", u"sorted as 未分類 in the text"),
        favorite(u"beach", u"風景", u"sea"),
        favorite(u"peak", u"風景", u"mountain"),
        favorite(u"girl", u"people", u"1girl"),
        favorite(u"boy", u"未分類", u"1boy"),
        oldTemplate(u"old", u"cat template"),
        oldTemplate(u"older", u"dog template"),
    };
    return entries;
}

TEST(FavoritesList, CategoryChoices) {
    const std::vector<Favorite> entries = library();
    EXPECT_EQ(buildCategoryList(entries), (Names{u"すべて", u"未分類", u"風景", u"people", u"旧テンプレ（txt）"}));
    EXPECT_EQ(shown(entries, u"すべて", u""), (Names{u"beach", u"boy", u"girl", u"note", u"peak", u"top", u"wide"}));
    EXPECT_EQ(shown(entries, u"旧テンプレ（txt）", u""), (Names{u"old", u"older"}));
    // The top level and a folder named 未分類 share the display name.
    EXPECT_EQ(shown(entries, u"未分類", u""), (Names{u"boy", u"note", u"top", u"wide"}));
    EXPECT_EQ(shown(entries, u"風景", u""), (Names{u"beach", u"peak"}));
    // A category that vanished in a rescan shows nothing.
    EXPECT_EQ(shown(entries, u"gone", u""), Names{});
    // Folders named like the fixed choices add nothing; an empty library has only those.
    std::vector<Favorite> clash = {favorite(u"x", u"すべて"), favorite(u"y", u"people"), favorite(u"z", u"people")};
    EXPECT_EQ(buildCategoryList(clash), (Names{u"すべて", u"未分類", u"people", u"旧テンプレ（txt）"}));
    EXPECT_EQ(buildCategoryList({}), (Names{u"すべて", u"未分類", u"旧テンプレ（txt）"}));
}

TEST(FavoritesList, SearchFoldsOnlyAToZ) {
    const std::vector<Favorite> entries = library();
    EXPECT_EQ(shown(entries, u"すべて", u"CAT"), (Names{u"top"}));
    EXPECT_EQ(shown(entries, u"すべて", u"cAt"), (Names{u"top"}));
    EXPECT_EQ(shown(entries, u"すべて", u"ＣＡＴ"), (Names{u"wide"}));
    EXPECT_EQ(shown(entries, u"すべて", u"ｃａｔ"), Names{});
    // Part of a category name finds the whole category; 未分類 is no raw category.
    EXPECT_EQ(shown(entries, u"すべて", u"風"), (Names{u"beach", u"peak"}));
    EXPECT_EQ(shown(entries, u"すべて", u"PEOP"), (Names{u"girl"}));
    EXPECT_EQ(shown(entries, u"すべて", u"未分類"), (Names{u"boy", u"note"}));
    // The origin label and the negative are searched; spaces are not trimmed.
    EXPECT_EQ(shown(entries, u"未分類", u"手入力").size(), 4u);
    std::vector<Favorite> more = {favorite(u"n", u"", u"", u"lowres, bad hands"), favorite(u"m", u"", u"bad")};
    EXPECT_EQ(shown(more, u"すべて", u"Bad Hands"), (Names{u"n"}));
    EXPECT_EQ(shown(more, u"すべて", u" bad"), (Names{u"n"}));
    // Old templates are searched under their own choice.
    EXPECT_EQ(shown(entries, u"旧テンプレ（txt）", u"CAT"), (Names{u"old"}));
}

TEST(FavoritesList, SearchWithALineFeedReachesAcrossFields) {
    // name LF category LF prompt LF negative LF text LF origin label
    const std::vector<Favorite> entries = {favorite(u"Memo", u"People", u"sky", u"rain")};
    EXPECT_EQ(shown(entries, u"People", u"memo\npeople\nsky"), (Names{u"Memo"}));
    EXPECT_EQ(shown(entries, u"People", u"rain\n\n手入力"), (Names{u"Memo"}));
    EXPECT_EQ(shown(entries, u"People", u"sky\nrain\n手"), Names{});
    // Without one, a match never spans two fields.
    EXPECT_EQ(shown(entries, u"People", u"memopeople"), Names{});
}

TEST(FavoritesList, SortsByCodeUnits) {
    std::vector<Favorite> entries = {favorite(u"memo2"), favorite(u"apple"), favorite(u"memo"), favorite(u"Zebra"), favorite(u"äpfel")};
    EXPECT_EQ(shown(entries, u"すべて", u""), (Names{u"Zebra", u"apple", u"memo", u"memo2", u"äpfel"}));

    entries = {favorite(u"b"), favorite(u"a"), favorite(u"new"), favorite(u"unreadable"), favorite(u"old")};
    entries[0].updated = u"2024-05-01T03:04:05Z";
    entries[1].updated = u"2024-05-01T03:04:05Z";
    entries[2].updated = u"2025-01-01T00:00:00Z";
    entries[4].updated = u"2023-12-31T23:59:59Z";
    entries[3].loadError = u"お気に入りJSONを読み取れません。";
    entries.push_back(oldTemplate(u"template", u"t"));
    EXPECT_EQ(shown(entries, u"すべて", u"", FavoriteSort::ByUpdate), (Names{u"new", u"a", u"b", u"old", u"unreadable"}));
    EXPECT_EQ(shown(entries, u"旧テンプレ（txt）", u"", FavoriteSort::ByUpdate), (Names{u"template"}));
}

TEST(FavoritesList, TypeAheadFindsTheKindFromTheStartRowAndWrapsRound) {
    Favorite unreadable = favorite(u"broken", u"", u"", u"");
    unreadable.loadError = u"お気に入りJSONを読み取れません。";
    // Entries in scan order; the rows show them in another order, and one not at all.
    const std::vector<Favorite> entries = {
        favorite(u"a", u"", u"p", u"n"),      // 正＋負
        favorite(u"b", u"", u"p"),            // 正のみ
        oldTemplate(u"c", u"text"),           // 全文, not shown
        favorite(u"d", u"", u"", u"n"),       // 負のみ
        unreadable,                           // 読めないファイル
    };
    const std::vector<std::size_t> rows = {3, 1, 4, 0};  // 負のみ 正のみ 読めないファイル 正＋負
    struct Case {
        std::size_t start;
        std::u16string text;
        bool wholeLabel;
        std::optional<std::size_t> row;
    };
    const Case cases[] = {
        {0, u"正", false, 1},
        {2, u"正", false, 3},          // the next match after the start
        {3, u"正の", false, 1},        // wraps round to the top
        {0, u"全", false, std::nullopt},  // only hidden entries match
        {9, u"負", false, 0},          // a start past the rows begins at the top
        {0, u"正＋負", true, 3},
        {0, u"正", true, std::nullopt},   // a whole-label search needs the whole label
        {0, u"b", false, std::nullopt},   // names are not searched
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findRowByKind(entries, rows, c.start, c.text, c.wholeLabel), c.row) << c.start << " " << toUtf8(c.text);
    }
    EXPECT_EQ(findRowByKind(entries, {}, 0, u"正", false), std::nullopt) << "an empty list";
}

TEST(FavoritesList, RowTexts) {
    Favorite unreadable = favorite(u"broken", u"", u"", u"");
    unreadable.loadError = u"お気に入りJSONを読み取れません。";
    struct Case {
        Favorite entry;
        std::u16string kind;
        std::u16string preview;
    };
    const std::u16string long100(100, u'x');
    const Case cases[] = {
        {favorite(u"pair", u"", u"p", u"n"), u"正＋負", u"p"},
        {favorite(u"positive", u"", u"p", u""), u"正のみ", u"p"},
        {favorite(u"negative", u"", u"", u"n"), u"負のみ", u"n"},
        {favorite(u"empty", u"", u"", u""), u"負のみ", u""},
        {oldTemplate(u"full", u"whole\ntext"), u"全文", u"whole text"},
        {unreadable, u"読めないファイル", u""},
        {favorite(u"lines", u"", u"one\ntwo\nthree\r\nfour"), u"正のみ", u"one two three\r four"},
        {favorite(u"long", u"", long100 + u"yz"), u"正のみ", long100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(favoriteKindLabel(c.entry), c.kind) << toUtf8(c.entry.name);
        EXPECT_EQ(favoritePreview(c.entry), c.preview) << toUtf8(c.entry.name);
    }
    // A "full" favorite previews its text even when it holds a prompt too.
    Favorite full = favorite(u"f", u"", u"ignored");
    full.kind = kKindFull;
    full.text = u"kept";
    EXPECT_EQ(favoritePreview(full), u"kept");
}

TEST(FavoritesList, TabCaptionCountsEveryFavoriteButOldTemplates) {
    std::vector<Favorite> entries = {favorite(u"a"), favorite(u"b", u"people"), favorite(u"c"), oldTemplate(u"t1", u""), oldTemplate(u"t2", u"")};
    entries[2].loadError = u"お気に入りJSONを読み取れません。";
    EXPECT_EQ(favoritesTabCaption(entries), u"お気に入り（3）");
    EXPECT_EQ(favoritesTabCaption({}), u"お気に入り（0）");
}

}  // namespace
}  // namespace viewer
