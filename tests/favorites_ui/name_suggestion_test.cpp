#include "favorites_ui/name_suggestion.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "core/text.h"

namespace viewer {
namespace {

TEST(SuggestFavoriteName, Examples) {
    struct Case {
        std::u16string prompt;
        std::u16string fallback;
        std::u16string want;
    };
    const std::u16string fortyUnits(40, u'x');
    const Case cases[] = {
        // Quality tags, weights and LoRA tags go; exactly 28 units stay whole.
        {u"masterpiece, best quality, 1girl, solo, (red eyes:1.2), <lora:abc:0.8> smile", u"生成後",
         u"1girl, solo, red eyes, smile"},
        {u"score_9, score_8_up, BEST QUALITY, cat", u"生成後", u"cat"},
        {u"masterpiece, (best quality:1.2), absurdres", u"元入力 抽選前", u"元入力 抽選前"},
        {u"", u"Hires", u"Hires"},
        {u"", u"con", u"お気に入り"},
        {u"", u"", u"お気に入り"},
        {u"# note\n  #another\nsky", u"生成後", u"sky"},
        {u"a/b:c", u"生成後", u"a_b_c"},
        {u"con", u"生成後", u"お気に入り"},
        {fortyUnits, u"生成後", fortyUnits.substr(0, 28)},
        // Weights only inside brackets; brackets unwrapped level by level.
        {u"((red eyes:1.1)), [cat], dog:1.2", u"-", u"red eyes, cat, dog_1.2"},
        {u"(cat:abc), (dog:), [bird: +0.5 ]", u"-", u"cat_abc, dog_, bird"},
        {u"(masterpiece:1.2), [[newest]], fox", u"-", u"fox"},
        // Commas inside any bracket belong to the token; a stray closing
        // bracket does not make the level negative.
        {u"(a, b), c", u"-", u"a, b, c"},
        {u"{x, y}, z", u"-", u"{x, y}, z"},
        {u"a), b", u"-", u"a), b"},
        // Line breaks split like commas; CR LF gives an empty token.
        {u"a\r\nb\rc", u"-", u"a, b, c"},
        // A tag runs across lines until its ">".
        {u"<lora:a\nb>cat, dog", u"-", u"cat, dog"},
        // Comment lines: white space before "#", the ideographic space included.
        {u"\u3000# メモ\n\t# more\nsea # not a comment", u"-", u"sea # not a comment"},
        // Control characters and the path characters become "_".
        // An unclosed "<" drops the rest.
        {u"a\tb\u0001, c*d?e\"f<g|h", u"-", u"a_b_, c_d_e_f"},
        {u"", u"a/b", u"a_b"},
        // The cut at 28 drops trailing spaces, full stops and commas.
        {std::u16string(25, u'a') + u". . bbbb", u"-", std::u16string(25, u'a')},
        {std::u16string(26, u'a') + u", bbbb", u"-", std::u16string(26, u'a')},
        // ... and never leaves the first half of a surrogate pair.
        {std::u16string(27, u'a') + u"\U0001F600", u"-", std::u16string(27, u'a')},
        {std::u16string(26, u'a') + u"\U0001F600", u"-", std::u16string(26, u'a') + u"\U0001F600"},
        // A result that ends in a dot even before the cut is cleaned too.
        {u"cat.", u"-", u"cat"},
    };
    for (const Case& c : cases) EXPECT_EQ(suggestFavoriteName(c.prompt, c.fallback), c.want) << toUtf8(c.prompt);
}

TEST(AppendNameToken, TrimsUnwrapsAndJoins) {
    std::u16string result;
    appendNameToken(u"  cat \t", result);
    EXPECT_EQ(result, u"cat");
    appendNameToken(u"( [dog:0.9] )", result);
    EXPECT_EQ(result, u"cat, dog");
    for (const std::u16string token : {u"", u"   ", u"()", u"[ ]", u"Masterpiece", u"HIGH QUALITY", u"Score_7_up", u"(absurdres:1.3)"}) {
        appendNameToken(token, result);
        EXPECT_EQ(result, u"cat, dog") << toUtf8(token);
    }
    // Only whole tags count as quality tags; the original case is kept.
    appendNameToken(u"Best Quality Hat", result);
    EXPECT_EQ(result, u"cat, dog, Best Quality Hat");
    appendNameToken(u"(", result);
    EXPECT_EQ(result, u"cat, dog, Best Quality Hat, (");
}

TEST(IsWideSpace, IsTheWindowsRuntimeClassification) {
    for (const char16_t c : {u'\t', u'\n', u'\v', u'\f', u'\r', u' ', u'\u00A0', u'\u2003', u'\u3000'}) {
        EXPECT_TRUE(isWideSpace(c)) << static_cast<int>(c);
    }
    for (const char16_t c : {u'a', u'\u0085', u'\u200B', u'\uFEFF', u'_', u'\u0000'}) EXPECT_FALSE(isWideSpace(c)) << static_cast<int>(c);
#ifdef _WIN32
    // What the table was written from: the C runtime's own answer.
    for (unsigned c = 0; c < 0x10000; ++c) {
        EXPECT_EQ(isWideSpace(static_cast<char16_t>(c)), std::iswspace(static_cast<wint_t>(c)) != 0) << std::hex << c;
    }
#endif
}

}  // namespace
}  // namespace viewer
