#include "core/json.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/units.h"

namespace viewer {
namespace {

using Kind = JsonValue::Kind;

std::u16string nested(int depth, std::u16string_view inner) {
    std::u16string s(depth, u'[');
    s += inner;
    s.append(depth, u']');
    return s;
}

TEST(ParseJson, AcceptsOneValueWithTrailingWhitespaceOnly) {
    const struct {
        std::u16string text;
        bool accepted;
    } cases[] = {
        {u"", false},
        {u" \t\r\n", false},
        {u"{\"a\":1} \n\r\t", true},
        {u"{\"a\":1} x", false},
        {u"[1,2]]", false},
        {u"[1,]", false},
        {u"{\"a\":1,}", false},
        {u"{,}", false},
        {u"[", false},
        {u"{\"a\"", false},
        {u"{\"a\" 1}", false},
        {u"{1:2}", false},
        {u"\"unterminated", false},
        {u"\"a\\'b\"", false},     // \' is not a JSON escape
        {u"\"a\\", false},          // backslash at the very end
        {u"\"\\u12\"", false},      // too few hex digits
        {u"\"\\u12G4\"", false},
        {u"truex", false},          // true is taken, the x then fails the document
        {u"[truex]", false},
        {u"nul", false},
        {u"-", true},               // number runs are not validated
        {u"1-2", true},
        {u"+007", true},
        {u"e", true},
        {u"[ ]", true},
        {u"{ }", true},
        {u" \"s\" ", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseJson(c.text) != nullptr, c.accepted) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(ParseJson, BuildsTheTreeWithSourceOrderAndVerbatimNumbers) {
    const JsonPtr v = parseJson(u"{\"n\": -1.50e+3, \"t\": true, \"f\": false, \"z\": null,"
                                u" \"s\": \"x\\ny\", \"a\": [1, \"two\", {}], \"o\": {\"k\": []}}");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->kind, Kind::Object);
    ASSERT_EQ(v->members.size(), 7u);
    EXPECT_EQ(v->members[0].key, u"n");
    EXPECT_EQ(v->members[0].value->kind, Kind::Number);
    EXPECT_EQ(v->members[0].value->numberText, u"-1.50e+3");
    EXPECT_EQ(v->members[1].value->kind, Kind::Boolean);
    EXPECT_TRUE(v->members[1].value->boolean);
    EXPECT_FALSE(v->members[2].value->boolean);
    EXPECT_EQ(v->members[3].value->kind, Kind::Null);
    EXPECT_EQ(v->members[4].value->string, u"x\ny");
    const JsonPtr a = v->members[5].value;
    ASSERT_EQ(a->kind, Kind::Array);
    ASSERT_EQ(a->items.size(), 3u);
    EXPECT_EQ(a->items[0]->numberText, u"1");
    EXPECT_EQ(a->items[1]->string, u"two");
    EXPECT_EQ(a->items[2]->kind, Kind::Object);
    EXPECT_EQ(v->members[6].key, u"o");
    EXPECT_EQ(findMember(v->members[6].value, u"k")->kind, Kind::Array);
}

TEST(ParseJson, KeepsDuplicateKeysAndFindMemberReturnsTheFirst) {
    const JsonPtr v = parseJson(u"{\"a\": 1, \"b\": 2, \"a\": 3}");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->members.size(), 3u);
    EXPECT_EQ(v->members[2].key, u"a");
    EXPECT_EQ(v->members[2].value->numberText, u"3");
    EXPECT_EQ(findMember(v, u"a")->numberText, u"1");
    EXPECT_EQ(findMember(v, u"A"), nullptr);  // exact, case-sensitive
    EXPECT_EQ(findMember(v, u"missing"), nullptr);
    EXPECT_EQ(findMember(nullptr, u"a"), nullptr);
    EXPECT_EQ(findMember(parseJson(u"[1]"), u"a"), nullptr);
}

TEST(ParseJson, StringEscapesGiveTheirCodeUnitsUnchanged) {
    const struct {
        std::u16string text;
        std::u16string want;
    } cases[] = {
        {u"\"\\\" \\/ \\\\ \\b \\f \\n \\r \\t\"", u"\" / \\ \b \f \n \r \t"},
        {u"\"\\u3042\\u00e9\\u00E9\"", u"\u3042\u00E9\u00E9"},
        {u"\"\\ud83d\\ude00\"", u"\U0001F600"},  // a pair stays as the two units
        {u"\"\\u0000\"", std::u16string(1, u'\0')},
        {u"\"raw\nline\ttab\"", u"raw\nline\ttab"},
        {u"\"\"", u""},
    };
    for (const auto& c : cases) {
        const JsonPtr v = parseJson(c.text);
        ASSERT_TRUE(v) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(v->kind, Kind::String);
        EXPECT_EQ(v->string, c.want);
    }
    const JsonPtr lone = parseJson(u"\"\\uD800\"");
    ASSERT_TRUE(lone);
    ASSERT_EQ(lone->string.size(), 1u);
    EXPECT_EQ(lone->string[0], char16_t(0xD800));
}

TEST(ParseJson, NestingLimitIs64EnclosingContainers) {
    EXPECT_TRUE(parseJson(nested(64, u"1")));
    EXPECT_FALSE(parseJson(nested(65, u"1")));
    std::u16string objects;
    for (int i = 0; i < 64; ++i) objects += u"{\"k\":";
    objects += u"0";
    objects.append(64, u'}');
    EXPECT_TRUE(parseJson(objects));
    // A million opening brackets stop at the limit instead of recursing deeper.
    EXPECT_FALSE(parseJson(std::u16string(1'000'000, u'[')));
}

TEST(ParseJsonLimited, RefusesTextsOverTheMetadataCeiling) {
    auto stringOf = [](std::size_t units) {
        std::u16string s(units, u'x');
        s.front() = u'"';
        s.back() = u'"';
        return s;
    };
    EXPECT_TRUE(parseJsonLimited(stringOf(4 * kMiB)));
    EXPECT_FALSE(parseJsonLimited(stringOf(4 * kMiB + 1)));
    EXPECT_TRUE(parseJson(stringOf(4 * kMiB + 1)));  // no limit for favorite files
}

TEST(ParseJsonValue, StopsRightAfterTheValue) {
    const std::u16string text = u"  \"a,b\" , rest";
    JsonCursor c{text.data(), text.size(), 0};
    const JsonPtr v = parseJsonValue(c, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->string, u"a,b");
    EXPECT_EQ(c.pos, 7u);
    JsonCursor deep{text.data(), text.size(), 0};
    EXPECT_FALSE(parseJsonValue(deep, 65));
}

TEST(ScalarText, GivesTextOfScalarsOnly) {
    const JsonPtr v = parseJson(u"[\"s\", 1.50, true, false, null, [], {}]");
    ASSERT_TRUE(v);
    EXPECT_EQ(scalarText(v->items[0]), u"s");
    EXPECT_EQ(scalarText(v->items[1]), u"1.50");
    EXPECT_EQ(scalarText(v->items[2]), u"true");
    EXPECT_EQ(scalarText(v->items[3]), u"false");
    EXPECT_FALSE(scalarText(v->items[4]));
    EXPECT_FALSE(scalarText(v->items[5]));
    EXPECT_FALSE(scalarText(v->items[6]));
    EXPECT_FALSE(scalarText(nullptr));
}

TEST(JsonValue, SubNodesOutliveTheirDocument) {
    JsonPtr child;
    {
        const JsonPtr doc = parseJson(u"{\"k\": {\"deep\": \"v\"}}");
        ASSERT_TRUE(doc);
        child = findMember(doc, u"k");
    }
    EXPECT_EQ(findMember(child, u"deep")->string, u"v");
}

// The texts of a document are views into memory its nodes share, and large
// documents reuse that memory once released. A sub-node (or a member copied
// out) must keep its texts intact while other documents of the same size are
// parsed and dropped, here on another thread too.
TEST(JsonValue, TextsStayValidWhileAnyNodeOfTheirDocumentIsHeld) {
    auto document = [](char16_t fill) {
        std::u16string text = u"{\"pad\": [";
        for (int i = 0; i < 40'000; ++i) text += i ? u", \"pad-pad\"" : u"\"pad-pad\"";
        text += u"], \"k\": {\"deep\": \"";
        text.append(3000, fill);
        text += u"\\n\"}}";
        return text;
    };
    const std::u16string kept = std::u16string(3000, u'a') + u"\n";
    JsonPtr child;
    JsonMember member;
    {
        JsonPtr doc = parseJson(document(u'a'));
        ASSERT_TRUE(doc);
        child = findMember(doc, u"k");
        member = child->members.front();
        std::thread([doc = std::move(doc)]() mutable { doc.reset(); }).join();
    }
    for (char16_t fill : {u'b', u'c', u'd'}) {
        const JsonPtr other = parseJson(document(fill));
        ASSERT_TRUE(other);
        EXPECT_EQ(findMember(findMember(other, u"k"), u"deep")->string.front(), fill);
    }
    EXPECT_EQ(findMember(child, u"deep")->string, kept);
    child.reset();
    EXPECT_EQ(member.key, u"deep");
    EXPECT_EQ(member.value->string, kept);
}

}  // namespace
}  // namespace viewer
