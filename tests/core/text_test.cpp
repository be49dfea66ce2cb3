/*
 * Checks the conversions between bytes, UTF-16 and UTF-8 and the trimming of whitespace, mostly
 * through tables of input and wanted output. toWide reads its whole input as UTF-8 or, after one
 * malformed sequence, the whole input as Latin-1. toUtf8 has no such fallback: an unpaired
 * surrogate makes it throw, so the round trip is tested on well-formed text.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace viewer {
namespace {

// The length comes from the vector, so a row may hold 0x00 or malformed bytes without the input
// ending early.
std::u16string wideOf(std::vector<unsigned char> bytes) {
    return toWide(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

struct WideCase {
    const char* what;
    std::vector<unsigned char> bytes;
    std::u16string want;
};

TEST(ToWide, DecodesUtf8OrFallsBackToLatin1ForTheWholeString) {
    // E3 81 82 carries the bits 3, 01 and 02, giving 0x3000 + 0x40 + 0x02 = U+3042. C0 AF would
    // give 0x2F, which has a one-byte form, so it counts as malformed and each byte becomes one
    // unit.
    const WideCase cases[] = {
        {"empty", {}, u""},
        {"hiragana a", {0xE3, 0x81, 0x82}, u"\u3042"},
        {"stray byte makes all Latin-1", {0x41, 0xE9, 0x42}, u"A\u00E9B"},
        {"valid pair then bad byte: no partial decode", {0xC3, 0xA9, 0xFF}, u"\u00C3\u00A9\u00FF"},
        {"BOM kept", {0xEF, 0xBB, 0xBF, 0x41}, u"\uFEFFA"},
        {"NUL is an ordinary character", {0x41, 0x00, 0x42}, std::u16string(u"A\0B", 3)},
        {"four-byte form becomes a surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600"},
        {"U+10FFFF is the last valid value", {0xF4, 0x8F, 0xBF, 0xBF}, u"\U0010FFFF"},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, u"\u00F4\u0090\u0080\u0080"},
        {"overlong slash", {0xC0, 0xAF}, u"\u00C0\u00AF"},
        {"overlong three-byte NUL", {0xE0, 0x80, 0x80}, u"\u00E0\u0080\u0080"},
        {"overlong four-byte", {0xF0, 0x8F, 0xBF, 0xBF}, u"\u00F0\u008F\u00BF\u00BF"},
        {"encoded surrogate D800", {0xED, 0xA0, 0x80}, u"\u00ED\u00A0\u0080"},
        {"last valid three-byte before surrogates", {0xED, 0x9F, 0xBF}, u"\uD7FF"},
        {"truncated sequence at the end", {0x41, 0xE3, 0x81}, u"A\u00E3\u0081"},
        {"lone continuation byte", {0x80}, u"\u0080"},
        {"lead followed by ASCII", {0xC3, 0x41}, u"\u00C3A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wideOf(c.bytes), c.want) << c.what;
    }
}

TEST(ToWide, StringViewOverloadMatchesSpan) {
    EXPECT_EQ(toWide(std::string_view("\xE3\x81\x82z")), u"\u3042z");
}

TEST(ToUtf8, EncodesWellFormedText) {
    EXPECT_EQ(toUtf8(u""), "");
    EXPECT_EQ(toUtf8(u"abc"), "abc");
    EXPECT_EQ(toUtf8(u"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(toUtf8(u"\u3042"), "\xE3\x81\x82");
    // The pair D83D DE00 is joined before encoding: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four
    // bytes rather than three for each half.
    EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // The explicit lengths keep the text after the NUL; without them both strings would end at
    // "a".
    EXPECT_EQ(toUtf8(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(toUtf8(u"\uFEFF"), "\xEF\xBB\xBF");
}

TEST(ToUtf8, RefusesUnpairedSurrogatesWithTheSaveMessage) {
    const std::u16string bad[] = {
        std::u16string(1, char16_t(0xD800)),
        std::u16string(1, char16_t(0xDC00)),
        std::u16string(u"a") + char16_t(0xD83D) + u"b",          // high without low
        std::u16string(u"a") + char16_t(0xDE00) + char16_t(0xD83D),  // reversed pair
        std::u16string(u"abc") + char16_t(0xDBFF),               // high at the very end
    };
    for (const auto& text : bad) {
        EXPECT_EQ(test::messageOf([&] { toUtf8(text); }), "保存する文字列に不正な文字があります。")
            << "text of length " << text.size();
    }
}

TEST(ToUtf8, RoundTripsThroughToWide) {
    const std::u16string text = u"prompt: \u7F8E\u3057\u3044 \U0001F338, (masterpiece:1.2)\r\n";
    const std::string utf8 = toUtf8(text);
    EXPECT_EQ(toWide(utf8), text);
}

TEST(TrimWhitespace, RemovesOnlyTheFourAsciiWhitespaceCharacters) {
    struct Case {
        std::u16string in, want;
    } cases[] = {
        {u"", u""},
        {u" \t\r\n \n", u""},
        {u"  a b  ", u"a b"},
        {u"\r\nline\r\n", u"line"},
        {u"\u3000x\u3000", u"\u3000x\u3000"},
        {u"\u00A0x\u00A0", u"\u00A0x\u00A0"},
        {u"\vx\v", u"\vx\v"},
        {u" \u3000 ", u"\u3000"},
        {u"x", u"x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimWhitespace(c.in), c.want);
    }
}

}  // namespace
}  // namespace viewer
