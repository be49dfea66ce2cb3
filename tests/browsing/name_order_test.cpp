// Explorer's name order as the folder browser applies it.
#include "browsing/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/image_names.h"
#include "core/text.h"

namespace viewer {
namespace {

std::string show(std::u16string_view text) {
    return toUtf8(std::u16string(text));
}

// Each row: names in the order they must be listed. Every earlier name must
// compare below every later one, and sorting any shuffle gives the row back.
struct OrderCase {
    const char* why;
    std::vector<std::u16string> sorted;
};

const OrderCase kOrderCases[] = {
    {"digits by value", {u"img1.png", u"img2.png", u"img10.png", u"img11.png", u"img100.png"}},
    {"several digit runs", {u"a1b2.png", u"a1b10.png", u"a2b1.png", u"a10b1.png"}},
    // 20- and 25-digit seeds overflow a 64-bit integer; they still compare by value.
    {"long digit runs",
     {u"00001-18446744073709551615.png", u"00001-18446744073709551616.png", u"00001-99999999999999999999.png",
      u"00001-1000000000000000000000000.png"}},
    {"equal values, fewer leading zeros first", {u"img7.png", u"img07.png", u"img007.png", u"img8.png"}},
    {"zero against zeros", {u"x0.png", u"x00.png", u"x1.png"}},
    {"letter case ignored, then code points", {u"a.jpg", u"B.webp", u"c.png"}},
    {"case-only differences: upper case first by code point", {u"IMG.png", u"Img.png", u"img.png"}},
    {"other characters by code point: - . digits letters", {u"a-1.png", u"a.png", u"a1.png", u"ab.png"}},
    {"extensions in any case", {u"p.jpeg", u"p.JPG", u"p.PNG", u"p.webp"}},
    {"Japanese names by code point", {u"あ1.png", u"あ2.png", u"あ10.png", u"い.png", u"猫.png"}},
    // U+FF21 (fullwidth A) is above every surrogate unit, but below U+1F600 as a code point.
    {"surrogate pairs by code point", {u"\uFF21.png", u"\U0001F600.png", u"\U0001F601.png"}},
    {"a space, then the dot, then digits", {u"cat 2.png", u"cat.png", u"cat1.png"}},
};

TEST(CompareImageNames, ListsEachTableInItsOrder) {
    std::mt19937 shuffle(24);
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(c.why);
        for (std::size_t i = 0; i < c.sorted.size(); ++i) {
            EXPECT_EQ(compareImageNames(c.sorted[i], c.sorted[i]), 0) << show(c.sorted[i]);
            for (std::size_t j = i + 1; j < c.sorted.size(); ++j) {
                EXPECT_LT(compareImageNames(c.sorted[i], c.sorted[j]), 0) << show(c.sorted[i]) << " < " << show(c.sorted[j]);
                EXPECT_GT(compareImageNames(c.sorted[j], c.sorted[i]), 0) << show(c.sorted[j]) << " > " << show(c.sorted[i]);
            }
        }
        for (int round = 0; round < 4; ++round) {
            std::vector<std::u16string> have = c.sorted;
            std::shuffle(have.begin(), have.end(), shuffle);
            std::sort(have.begin(), have.end(), imageNameLess);
            EXPECT_EQ(have, c.sorted);
        }
    }
}

TEST(CompareImageNames, OnlyIdenticalNamesAreEqual) {
    EXPECT_NE(compareImageNames(u"a.png", u"A.png"), 0);
    EXPECT_NE(compareImageNames(u"1.png", u"01.png"), 0);
    EXPECT_NE(compareImageNames(u"", u"a"), 0);
    EXPECT_EQ(compareImageNames(u"", u""), 0);
}

TEST(CompareImageNames, UnpairedSurrogatesHaveAPlace) {
    const std::u16string lone{u'a', char16_t(0xD800), u'.', u'p', u'n', u'g'};
    const std::u16string pair = u"a\U00010000.png";
    // The lone high surrogate counts as U+D800, below the pair's U+10000.
    EXPECT_LT(compareImageNames(lone, pair), 0);
    EXPECT_GT(compareImageNames(pair, lone), 0);
}

TEST(IsImageFileName, TakesTheFourExtensionsInAnyCase) {
    struct Case {
        std::u16string name;
        bool want;
    };
    const Case cases[] = {
        {u"a.png", true},     {u"a.PNG", true},       {u"a.Jpg", true},      {u"a.jpeg", true},
        {u"a.WebP", true},    {u"画像.png", true},      {u"a.png.txt", false}, {u"a.gif", false},
        {u"a.jpe", false},    {u"png", false},        {u".png", false},      {u"a.webp ", false},
        {u"apng", false},     {u"x.ｐｎｇ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isImageFileName(c.name), c.want) << show(c.name);
}

}  // namespace
}  // namespace viewer
