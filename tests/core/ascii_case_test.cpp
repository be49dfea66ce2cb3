// ASCII-only case folding: A to Z and nothing else, so letters outside ASCII
// and the punctuation beside the letter ranges keep their identity.
#include "core/ascii_case.h"

#include <gtest/gtest.h>

namespace viewer {
namespace {

TEST(EqualsIgnoringAsciiCase, FoldsOnlyAToZ) {
    struct Case {
        std::u16string a;
        std::u16string b;
        bool equal;
    };
    const Case cases[] = {
        {u"C:\\Fav\\A.json", u"c:\\fav\\a.JSON", true},
        {u"Steps", u"STEPS", true},
        {u"", u"", true},
        {u"Ä", u"ä", false},
        {u"ＡＢ", u"ａｂ", false},
        {u"İ", u"i", false},
        // The code points just outside A-Z and a-z differ by 0x20 as well;
        // a fold by bit would take them for a case pair.
        {u"@[", u"`{", false},
        {u"ab", u"abc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << std::string(c.a.begin(), c.a.end());
        EXPECT_EQ(equalsIgnoringAsciiCase(c.b, c.a), c.equal) << std::string(c.b.begin(), c.b.end());
    }
}

TEST(LowerAscii, LowersAToZAndLeavesEveryOtherUnit) {
    EXPECT_EQ(lowerAscii(u"Sampler: DPM++ 2M"), u"sampler: dpm++ 2m");
    EXPECT_EQ(lowerAscii(u"ÄÖÜ İ ＡＺ @[`{"), u"ÄÖÜ İ ＡＺ @[`{");
    EXPECT_EQ(lowerAscii(u"AZaz"), u"azaz");
}

TEST(IsAsciiLetter, CoversExactlyTheTwoLetterRanges) {
    for (char16_t c : std::u16string(u"AZaz")) EXPECT_TRUE(isAsciiLetter(c)) << static_cast<int>(c);
    for (char16_t c : std::u16string(u"@[`{0:Ä")) EXPECT_FALSE(isAsciiLetter(c)) << static_cast<int>(c);
}

}  // namespace
}  // namespace viewer
