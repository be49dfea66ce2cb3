/*
 * Pins down the values a new favorite starts with, which strings may serve as a name segment, and
 * the order in which a favorite's fields are checked. The name and validation tests walk through
 * tables and print a row's label when it fails; a failed expectation does not stop the loop, so
 * one run shows each bad row. Validation rows start from the same valid favorite and change it, so
 * the expected message comes from that change alone.
 */
#include "favorites/favorite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/text.h"
#include "core/units.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

using test::messageOf;

TEST(NewFavorite, StartsAsHandWrittenPromptPair) {
    const Favorite f = newFavorite();
    EXPECT_EQ(f.kind, u"prompt");
    EXPECT_EQ(f.originType, u"manual");
    EXPECT_EQ(f.originLabel, u"手入力");
    EXPECT_FALSE(f.isOldTemplate);
    // The list holds pointers, so the strings are checked in place without copying them.
    for (const std::u16string* empty : {&f.path, &f.name, &f.category, &f.prompt, &f.negative, &f.text, &f.originImage,
                                        &f.created, &f.updated, &f.loadError}) {
        EXPECT_TRUE(empty->empty());
    }
}

struct NameCase {
    const char* label;
    // Holds a length of its own, which the U+0000 row relies on: it passes 3 explicitly, because
    // building from the bare literal would stop at the null and test the valid name "a".
    std::u16string text;
    bool valid;
};

// Length is counted in UTF-16 units, not bytes: 100 kana pass although they take 300 bytes in
// UTF-8, and 101 units fail.
TEST(IsValidNameSegment, FollowsTheWindowsFileNameRule) {
    // Device names are matched without regard to case, and against the part before the first dot:
    // "aux.json.bak" is refused for "aux", while "memo.con" passes. The match covers that whole
    // part, so "COM10" and "CONSOLE" pass.
    const NameCase cases[] = {
        {"empty", u"", false},
        {"100 units", std::u16string(100, u'a'), true},
        {"101 units", std::u16string(101, u'a'), false},
        {"100 units of kana", std::u16string(100, u'あ'), true},
        {"trailing full stop", u"memo.", false},
        {"trailing space", u"memo ", false},
        {"leading space and dot are fine", u" .memo", true},
        {"dot", u".", false},
        {"dot dot", u"..", false},
        {"slash", u"a/b", false},
        {"backslash", u"a\\b", false},
        {"colon", u"a:b", false},
        {"asterisk", u"a*b", false},
        {"question mark", u"a?b", false},
        {"double quote", u"a\"b", false},
        {"less-than", u"a<b", false},
        {"greater-than", u"a>b", false},
        {"vertical bar", u"a|b", false},
        {"tab", u"a\tb", false},
        {"U+001F", u"a\u001Fb", false},
        {"U+0000", std::u16string(u"a\0b", 3), false},
        {"U+007F is not a control for this rule", u"a\u007Fb", true},
        {"nul", u"nul", false},
        {"NUL.json", u"NUL.json", false},
        {"Con.txt", u"Con.txt", false},
        {"aux.json.bak", u"aux.json.bak", false},
        {"prn", u"prn", false},
        {"Com3", u"Com3", false},
        {"COM0", u"COM0", false},
        {"LPT0", u"LPT0", false},
        {"lpt9", u"lpt9", false},
        {"COM", u"COM", true},
        {"COM10", u"COM10", true},
        {"CONSOLE", u"CONSOLE", true},
        {"CONX", u"CONX", true},
        {"device name after the first dot", u"memo.con", true},
        {"CON in full-width letters", u"ＣＯＮ", true},
        {"LPT with a superscript digit", u"LPT\u00B9", true},
        {"COM with a full-width digit", u"COM１", true},
        {"Japanese", u"お気に入り（猫）", true},
        {"dot file", u".hidden", true},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(isValidNameSegment(c.text), c.valid) << c.label;
    }
}

// A new favorite has an empty name, which validation refuses, so a name is the one thing to add.
// The category may stay empty, although an empty name segment is invalid.
Favorite validFavorite() {
    Favorite f = newFavorite();
    f.name = u"memo";
    return f;
}

struct ValidationCase {
    const char* label;
    std::function<void(Favorite&)> change;
    const char* message;  // nullptr: valid
};

// The order is name and category, then kind, then body length, then the origin and date fields.
// Rows with two faults fix it: a bad name together with a bad kind must report the name.
TEST(ValidateFavorite, ChecksInOrderWithTheirMessages) {
    const ValidationCase cases[] = {
        {"defaults with a name", [](Favorite&) {}, nullptr},
        {"kind full", [](Favorite& f) { f.kind = u"full"; }, nullptr},
        {"category", [](Favorite& f) { f.category = u"people"; }, nullptr},
        {"empty name", [](Favorite& f) { f.name.clear(); }, kInvalidNameMessage},
        {"device name", [](Favorite& f) { f.name = u"con"; }, kInvalidNameMessage},
        {"category with a separator", [](Favorite& f) { f.category = u"a\\b"; }, kInvalidNameMessage},
        {"category of 101 units", [](Favorite& f) { f.category = std::u16string(101, u'c'); }, kInvalidNameMessage},
        {"kind Full", [](Favorite& f) { f.kind = u"Full"; }, kInvalidKindMessage},
        {"kind empty", [](Favorite& f) { f.kind.clear(); }, kInvalidKindMessage},
        {"name before kind", [](Favorite& f) { f.name = u"a/b"; f.kind = u"x"; }, kInvalidNameMessage},
        {"prompt at the 4 Mi sum", [](Favorite& f) { f.prompt.assign(4 * kMiB, u'p'); }, nullptr},
        {"prompt one over the sum", [](Favorite& f) { f.prompt.assign(4 * kMiB + 1, u'p'); }, kBodyTooLongMessage},
        {"the unused text counts too",
         [](Favorite& f) {
             // The three lengths add up to 4 Mi - 2 + 1 + 2 = 4 Mi + 1, one over the limit.
             // Without the text the sum would be 4 Mi - 1 and pass, so this row fails if text is
             // left out.
             f.prompt.assign(4 * kMiB - 2, u'p');
             f.negative = u"n";
             f.text = u"tt";
         },
         kBodyTooLongMessage},
        {"kind before body", [](Favorite& f) { f.kind = u"x"; f.prompt.assign(4 * kMiB + 1, u'p'); }, kInvalidKindMessage},
        {"originType 100", [](Favorite& f) { f.originType.assign(100, u'o'); }, nullptr},
        {"originType 101", [](Favorite& f) { f.originType.assign(101, u'o'); }, kOriginTooLongMessage},
        {"originLabel 512", [](Favorite& f) { f.originLabel.assign(512, u'l'); }, nullptr},
        {"originLabel 513", [](Favorite& f) { f.originLabel.assign(513, u'l'); }, kOriginTooLongMessage},
        {"originImage 32768", [](Favorite& f) { f.originImage.assign(32'768, u'i'); }, nullptr},
        {"originImage 32769", [](Favorite& f) { f.originImage.assign(32'769, u'i'); }, kOriginTooLongMessage},
        {"created 101", [](Favorite& f) { f.created.assign(101, u'c'); }, kOriginTooLongMessage},
        {"updated 100", [](Favorite& f) { f.updated.assign(100, u'u'); }, nullptr},
        {"updated 101", [](Favorite& f) { f.updated.assign(101, u'u'); }, kOriginTooLongMessage},
        {"body before origin",
         [](Favorite& f) {
             // Both fields are one unit over their own limits, 4 Mi and 512, so the message shows
             // which check ran first.
             f.text.assign(4 * kMiB + 1, u't');
             f.originLabel.assign(513, u'l');
         },
         kBodyTooLongMessage},
    };
    for (const ValidationCase& c : cases) {
        // Built anew for each row; a shared favorite would carry an earlier row's fault, such as
        // an oversized prompt, into the next.
        Favorite f = validFavorite();
        c.change(f);
        if (c.message) {
            EXPECT_EQ(messageOf([&] { validateFavorite(f); }), c.message) << c.label;
        } else {
            // There is no text to compare here, so the row passes only if nothing is thrown.
            EXPECT_NO_THROW(validateFavorite(f)) << c.label;
        }
    }
}

}  // namespace
}  // namespace viewer
