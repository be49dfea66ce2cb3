#include "core/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <string>
#include <type_traits>
#include <thread>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/units.h"
#include "tests/core/counting_allocator.h"

namespace viewer {
namespace {

using Kind = JsonValue::Kind;

std::u16string nested(int depth, std::u16string_view inner) {
    std::u16string s(depth, u'[');
    s += inner;
    s.append(depth, u']');
    return s;
}

std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// A whole text parsed both ways the reader builds lists: gathered on a stack
// (how parseJson starts) and counted before the parse.
std::vector<JsonPtr> bothWays(const std::u16string& text) {
    JsonCursor c{text.data(), text.size(), 0, true};
    JsonPtr counted = parseJsonValue(c, 0);
    while (c.pos < c.length && isAsciiWhitespace(text[c.pos])) ++c.pos;
    if (c.pos != c.length) counted.reset();
    return {parseJson(text), std::move(counted)};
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
        {u"[0,,]", false},
        {u"[1 2]", false},
        {u"[}", false},
        {u"{]", false},
        {u"{\"a\":[}", false},
        {u"{\"a\"::1}", false},
        {u"{\"a\":1:2}", false},
        {u"{\"a\":1 \"b\":2}", false},
        {u"{\"a\":1,\"b\"}", false},
        {u"[\"a\" \"b\"]", false},
        {u"[[],]", false},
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
        for (const JsonPtr& v : bothWays(c.text)) EXPECT_EQ(v != nullptr, c.accepted) << narrow(c.text);
    }
}

// The tree written back in one canonical form: strings and keys in quotes
// with \ and " escaped, numbers as their source text.
std::u16string render(const JsonValue& v) {
    auto quoted = [](std::u16string_view text) {
        std::u16string out = u"\"";
        for (char16_t ch : text) {
            if (ch == u'"' || ch == u'\\') out += u'\\';
            out += ch;
        }
        return out + u"\"";
    };
    switch (v.kind()) {
    case Kind::Null: return u"null";
    case Kind::Boolean: return v.boolean() ? u"true" : u"false";
    case Kind::Number: return std::u16string(v.numberText());
    case Kind::String: return quoted(v.string());
    case Kind::Array: {
        std::u16string out = u"[";
        for (const JsonValue& item : v.items()) out += (out.size() > 1 ? u"," : u"") + render(item);
        return out + u"]";
    }
    case Kind::Object: {
        std::u16string out = u"{";
        for (const JsonMember& m : v.members()) out += (out.size() > 1 ? u"," : u"") + quoted(m.key()) + u":" + render(m.value());
        return out + u"}";
    }
    }
    return u"?";
}

// Lists are sized before the parse by a walk over the text; characters that
// look like structure inside strings, empty containers at every place and
// texts on both sides of the length kept inside a node must not change the tree.
TEST(ParseJson, BuildsTheTreeInSourceOrder) {
    const struct {
        std::u16string text;
        std::u16string tree;
    } cases[] = {
        {u"{\"n\": -1.50e+3, \"t\": true, \"f\": false, \"z\": null, \"s\": \"x\\ny\", \"a\": [1, \"two\", {}], \"o\": {\"k\": []}}",
         u"{\"n\":-1.50e+3,\"t\":true,\"f\":false,\"z\":null,\"s\":\"x\ny\",\"a\":[1,\"two\",{}],\"o\":{\"k\":[]}}"},
        {u"[\"a,b\", \"[\", \"]\", \"{\", \"}\", \":\", \"\\\"],\", \"\\\\\", 1]",
         u"[\"a,b\",\"[\",\"]\",\"{\",\"}\",\":\",\"\\\"],\",\"\\\\\",1]"},
        {u"{\"a:b\": {\"c,d\": [ ]}, \"e\\\"f:\": {}, \"\": [[], {}, [[]]]}",
         u"{\"a:b\":{\"c,d\":[]},\"e\\\"f:\":{},\"\":[[],{},[[]]]}"},
        {u"[[1,2],[3],[],[[4,5,6]],{\"x\":[7,8]}]", u"[[1,2],[3],[],[[4,5,6]],{\"x\":[7,8]}]"},
        // Four units fit in a node, five do not; the same for keys and escaped texts.
        {u"[1234, 12345, \"abcd\", \"abcde\", \"\\u3042\\u3044bc\", \"\\u3042\\u3044bcd\", \"\", 0]",
         u"[1234,12345,\"abcd\",\"abcde\",\"\u3042\u3044bc\",\"\u3042\u3044bcd\",\"\",0]"},
        {u"{\"abcd\": 1, \"abcde\": 2, \"a\\tcd\": 3, \"\": 4}", u"{\"abcd\":1,\"abcde\":2,\"a\tcd\":3,\"\":4}"},
        {u" \t[ \r\n1 ,\n2 ] ", u"[1,2]"},
        {u"\"solo\"", u"\"solo\""},
        {u"-", u"-"},
    };
    for (const auto& c : cases) {
        for (const JsonPtr& v : bothWays(c.text)) {
            ASSERT_TRUE(v) << narrow(c.text);
            EXPECT_EQ(render(*v), c.tree) << narrow(c.text);
        }
    }
}

TEST(ParseJson, KeepsDuplicateKeysAndFindMemberReturnsTheFirst) {
    const JsonPtr v = parseJson(u"{\"a\": 1, \"b\": 2, \"a\": 3}");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->members().size(), 3u);
    EXPECT_EQ(v->members()[2].key(), u"a");
    EXPECT_EQ(v->members()[2].value().numberText(), u"3");
    EXPECT_EQ(findMember(v.get(), u"a")->numberText(), u"1");
    EXPECT_EQ(findMember(v.get(), u"A"), nullptr);  // exact, case-sensitive
    EXPECT_EQ(findMember(v.get(), u"missing"), nullptr);
    EXPECT_EQ(findMember(nullptr, u"a"), nullptr);
    const JsonPtr array = parseJson(u"[1]");
    EXPECT_EQ(findMember(array.get(), u"a"), nullptr);
    EXPECT_EQ(findMember(array, u"a"), nullptr);
    EXPECT_EQ(findMember(JsonPtr(), u"a"), nullptr);
    const JsonPtr first = findMember(v, u"a");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), &v->members()[0].value());
}

TEST(ParseJson, StringMemberGivesOnlyAStringsText) {
    const JsonPtr v = parseJson(u"{\"s\": \"text\", \"e\": \"\", \"n\": 1, \"s\": \"second\", \"o\": {}}");
    ASSERT_TRUE(v);
    EXPECT_EQ(stringMember(v.get(), u"s"), u"text");
    EXPECT_EQ(stringMember(v.get(), u"e"), u"");  // present and empty, not absent
    EXPECT_EQ(stringMember(v.get(), u"n"), std::nullopt);
    EXPECT_EQ(stringMember(v.get(), u"o"), std::nullopt);
    EXPECT_EQ(stringMember(v.get(), u"missing"), std::nullopt);
    EXPECT_EQ(stringMember(nullptr, u"s"), std::nullopt);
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
        ASSERT_TRUE(v) << narrow(c.text);
        EXPECT_EQ(v->kind(), Kind::String);
        EXPECT_EQ(v->string(), c.want);
    }
    const JsonPtr lone = parseJson(u"\"\\uD800\"");
    ASSERT_TRUE(lone);
    ASSERT_EQ(lone->string().size(), 1u);
    EXPECT_EQ(lone->string()[0], char16_t(0xD800));
}

TEST(ParseJson, NestingLimitIs64EnclosingContainers) {
    std::u16string objects;
    for (int i = 0; i < 64; ++i) objects += u"{\"k\":";
    objects += u"0";
    objects.append(64, u'}');
    const struct {
        std::u16string text;
        bool accepted;
    } cases[] = {
        {nested(64, u"1"), true},
        {nested(65, u"1"), false},
        {objects, true},
        {u"[" + objects + u"]", false},
        // A deep container after a finished one.
        {u"[[0]," + nested(63, u"1") + u"]", true},
        {u"[[0]," + nested(64, u"1") + u"]", false},
    };
    for (const auto& c : cases) {
        for (const JsonPtr& v : bothWays(c.text)) EXPECT_EQ(v != nullptr, c.accepted) << narrow(c.text);
    }
    // A million opening brackets stop at the limit instead of recursing deeper.
    EXPECT_FALSE(parseJson(std::u16string(1'000'000, u'[')));
}

// What a parse holds at its worst beyond what was held before it.
template <typename Parse>
std::size_t peakOf(Parse&& parse, JsonPtr& out) {
    testing::resetPeakBytes();
    const std::size_t before = testing::heldBytes();
    out = parse();
    return testing::peakBytes() - before;
}

// The largest texts the readers take, in the shapes that cost the most per
// unit of text: the document and everything the parse holds on the way stay
// within 64 MiB, and one unit more is refused unseen.
TEST(ParseJsonLimited, TheLargestTextsTakeAtMost64MiBWhateverTheirShape) {
    auto filled = [](std::u16string_view open, std::u16string_view entry, std::u16string_view close,
                     std::size_t units) {
        std::u16string text(open);
        const std::size_t body = units - open.size() - close.size();
        while (text.size() + entry.size() + 1 <= open.size() + body) {
            if (text.size() > open.size()) text += u',';
            text += entry;
        }
        text.append(open.size() + body - text.size(), u' ');
        return text + std::u16string(close);
    };
    auto stringOf = [](std::size_t units) {
        std::u16string s(units, u'x');
        s.front() = u'"';
        s.back() = u'"';
        return s;
    };
    const struct {
        const char* shape;
        std::u16string_view open, entry, close;
    } shapes[] = {
        {"numbers", u"[", u"0", u"]"},
        {"empty arrays", u"[", u"[]", u"]"},
        {"empty objects", u"[", u"{}", u"]"},
        {"repeated keys", u"{", u"\"a\":0", u"}"},
        {"one-item arrays", u"[", u"[0]", u"]"},
        {"escaped strings", u"[", u"\"\\n\"", u"]"},
        {"five-unit strings", u"[", u"\"abcde\"", u"]"},
    };
    constexpr std::size_t kBound = 64 * kMiB;
    for (const auto& s : shapes) {
        const std::u16string text = filled(s.open, s.entry, s.close, kMaxJsonTextUnits);
        ASSERT_EQ(text.size(), kMaxJsonTextUnits);
        JsonPtr v;
        const std::size_t peak = peakOf([&] { return parseJsonLimited(text); }, v);
        ASSERT_TRUE(v) << s.shape;
        EXPECT_GT(v->kind() == Kind::Array ? v->items().size() : v->members().size(), kMaxJsonTextUnits / 9) << s.shape;
        if (v->kind() == Kind::Array) {
            const JsonPtr entry = parseJson(std::u16string(s.entry));
            EXPECT_EQ(render(v->items().front()), render(*entry)) << s.shape;
            EXPECT_EQ(render(v->items().back()), render(*entry)) << s.shape;
        } else {
            EXPECT_EQ(v->members().back().key(), u"a") << s.shape;
        }
        EXPECT_LE(documentBytes(v), peak) << s.shape;
        EXPECT_LE(peak, kBound) << s.shape << ": " << peak << " bytes at the peak";
        EXPECT_FALSE(parseJsonLimited(text + u" ")) << s.shape;
    }
    const std::u16string escapes = u"\"" + [] {
        std::u16string body;
        while (body.size() + 2 <= kMaxJsonTextUnits - 2) body += u"\\t";
        return body;
    }() + u"\"";
    JsonPtr longString;
    EXPECT_LE(peakOf([&] { return parseJsonLimited(escapes); }, longString), kBound);
    ASSERT_TRUE(longString);
    EXPECT_EQ(longString->string().size(), (kMaxJsonTextUnits - 2) / 2);

    EXPECT_TRUE(parseJsonLimited(stringOf(4 * kMiB)));
    EXPECT_FALSE(parseJsonLimited(stringOf(4 * kMiB + 1)));
    EXPECT_TRUE(parseJson(stringOf(4 * kMiB + 1)));  // no limit for favorite files
}

// A document's memory grows in chunks of 4 KiB and up, and a list or text
// over 128 KiB gets a block of its own: texts of every size around those
// steps, first in their document or after others, come back whole (under
// AddressSanitizer a text copied past its chunk is reported).
TEST(ParseJson, TextsOfEverySizeAroundTheChunkStepsComeBackWhole) {
    for (std::size_t units : {std::size_t{2040}, std::size_t{2048}, std::size_t{2049}, std::size_t{8193},
                              std::size_t{20'000}, std::size_t{32'769}, std::size_t{65'536}, std::size_t{65'537},
                              std::size_t{300'000}}) {
        const std::u16string body(units, u'x');
        const std::u16string quoted = u"\"" + body + u"\"";
        for (const std::u16string& text : {quoted, u"[\"ab\", " + quoted + u", " + quoted + u"]",
                                           u"{\"" + body + u"\": 1, \"k\": " + quoted + u"}"}) {
            for (const JsonPtr& v : bothWays(text)) {
                ASSERT_TRUE(v) << units;
                switch (v->kind()) {
                case Kind::String: EXPECT_EQ(v->string(), body) << units; break;
                case Kind::Array:
                    EXPECT_EQ(v->items()[1].string(), body) << units;
                    EXPECT_EQ(v->items()[2].string(), body) << units;
                    break;
                default:
                    EXPECT_EQ(v->members()[0].key(), body) << units;
                    EXPECT_EQ(stringMember(v.get(), u"k"), body) << units;
                }
            }
        }
    }
}

TEST(ParseJson, SmallDocumentsStaySmall) {
    const JsonPtr v = parseJson(u"{\"version\": 1, \"name\": \"a favorite\", \"origin\": {\"kind\": \"manual\"}}");
    ASSERT_TRUE(v);
    EXPECT_LE(documentBytes(v), 8192u);
    EXPECT_EQ(documentBytes(JsonPtr()), 0u);
}

TEST(ParseJsonValue, StopsRightAfterTheValue) {
    const std::u16string text = u"  \"a,b\" , rest";
    JsonCursor c{text.data(), text.size(), 0};
    const JsonPtr v = parseJsonValue(c, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->string(), u"a,b");
    EXPECT_EQ(c.pos, 7u);
    const std::u16string list = u"[1, [2]] [3]";
    JsonCursor second{list.data(), list.size(), 0};
    const JsonPtr first = parseJsonValue(second, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(render(*first), u"[1,[2]]");
    EXPECT_EQ(second.pos, 8u);
    JsonCursor deep{text.data(), text.size(), 0};
    EXPECT_FALSE(parseJsonValue(deep, 65));
    const std::u16string inner = nested(2, u"0");
    JsonCursor nearLimit{inner.data(), inner.size(), 0};
    EXPECT_TRUE(parseJsonValue(nearLimit, 62));
    nearLimit.pos = 0;
    EXPECT_FALSE(parseJsonValue(nearLimit, 63));
}

TEST(ScalarText, GivesTextOfScalarsOnly) {
    const JsonPtr v = parseJson(u"[\"s\", 1.50, true, false, null, [], {}]");
    ASSERT_TRUE(v);
    const auto items = v->items();
    EXPECT_EQ(scalarText(&items[0]), u"s");
    EXPECT_EQ(scalarText(&items[1]), u"1.50");
    EXPECT_EQ(scalarText(&items[2]), u"true");
    EXPECT_EQ(scalarText(&items[3]), u"false");
    EXPECT_FALSE(scalarText(&items[4]));
    EXPECT_FALSE(scalarText(&items[5]));
    EXPECT_FALSE(scalarText(&items[6]));
    EXPECT_FALSE(scalarText(nullptr));
    EXPECT_EQ(scalarText(v.share(&items[1])), u"1.50");
    EXPECT_FALSE(scalarText(JsonPtr()));
}

// Nodes exist only inside a document and are reached only through a JsonPtr
// held by name: through a temporary its texts would dangle after the statement.
template <typename P>
concept Dereferenceable = requires(P&& p) { std::forward<P>(p).operator->(); };
static_assert(Dereferenceable<const JsonPtr&>);
static_assert(!Dereferenceable<JsonPtr>);
static_assert(!std::is_default_constructible_v<JsonValue> && !std::is_copy_constructible_v<JsonValue>);
static_assert(!std::is_default_constructible_v<JsonMember> && !std::is_copy_constructible_v<JsonMember>);

TEST(JsonPtr, MovingLeavesTheSourceEmpty) {
    JsonPtr a = parseJson(u"[1]");
    ASSERT_TRUE(a);
    JsonPtr b = std::move(a);
    EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
    EXPECT_EQ(documentBytes(a), 0u);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->items()[0].numberText(), u"1");
    a = std::move(b);
    EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(a);
    EXPECT_EQ(a.share(nullptr), nullptr);
}

// A sub-node keeps its whole document: its texts, views included, stay valid
// while other documents are parsed and dropped, the last release here on
// another thread (AddressSanitizer reports a read of freed memory).
TEST(JsonPtr, SubNodesKeepTheirDocument) {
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
    {
        JsonPtr doc = parseJson(document(u'a'));
        ASSERT_TRUE(doc);
        child = findMember(doc, u"k");
        std::thread([doc = std::move(doc)]() mutable { doc.reset(); }).join();
    }
    for (char16_t fill : {u'b', u'c', u'd'}) {
        const JsonPtr other = parseJson(document(fill));
        ASSERT_TRUE(other);
        EXPECT_EQ(stringMember(findMember(other.get(), u"k"), u"deep")->front(), fill);
    }
    ASSERT_TRUE(child);
    EXPECT_EQ(child->members().front().key(), u"deep");
    EXPECT_EQ(stringMember(child.get(), u"deep"), kept);
    JsonPtr deep = findMember(child, u"deep");
    std::thread([child = std::move(child)]() mutable { child.reset(); }).join();
    EXPECT_EQ(deep->string(), kept);
}

}  // namespace
}  // namespace viewer
