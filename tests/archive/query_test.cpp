// The search language: how a query text becomes clauses and terms, and the
// texts that are refused with a message instead.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "archive/query.h"
#include "archive/wtf8.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

std::string renderBound(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// A numeric comparison as an interval: [30,inf) or (1,6.5].
std::string renderRange(const QueryTerm& term) {
    return (term.lowInclusive ? "[" : "(") + renderBound(term.low) + "," + renderBound(term.high) + (term.highInclusive ? "]" : ")");
}

// One line per query: clauses joined by " & ", alternatives by " | ",
// a field as its name and ":", a setting as {key=value}, a numeric
// comparison as #key and its interval, exclusion as "-".
std::string render(const Query& query) {
    std::string out;
    for (const QueryClause& clause : query.allOf) {
        if (!out.empty()) out += " & ";
        for (std::size_t i = 0; i < clause.anyOf.size(); ++i) {
            const QueryTerm& term = clause.anyOf[i];
            if (i) out += " | ";
            if (term.negated) out += "-";
            switch (term.field) {
            case TermField::Any: break;
            case TermField::Prompt: out += "prompt:"; break;
            case TermField::Negative: out += "negative:"; break;
            case TermField::Generator: out += "generator:"; break;
            case TermField::Path: out += "path:"; break;
            case TermField::Setting: out += "{" + term.key + "="; break;
            case TermField::Model: out += "model:"; break;
            case TermField::Sampler: out += "sampler:"; break;
            case TermField::Lora: out += "lora:"; break;
            case TermField::Tag: out += "tag:"; break;
            case TermField::Size: out += "size:"; break;
            case TermField::Has: out += "has:"; break;
            case TermField::Number: out += "#" + term.key + renderRange(term); continue;
            }
            out += "[" + term.text + "]";
            if (term.field == TermField::Setting) out += "}";
        }
    }
    return out;
}

struct ParseCase {
    const char16_t* query;
    const char* expected;
};

TEST(QueryParse, ClausesTermsAndFields) {
    const ParseCase cases[] = {
        {u"silver", "[silver]"},
        {u"Silver HAIR", "[silver] & [hair]"},                       // A-Z folded, words ANDed
        {u"猫耳\u3000夜桜", "[猫耳] & [夜桜]"},                        // the ideographic space separates
        {u"  a   b  ", "[a] & [b]"},                                   // runs of spaces
        {u"a\tb", "[a\tb]"},                                          // only the two spaces separate
        {u"\"cat ears\" x", "[cat ears] & [x]"},                      // a phrase keeps its space
        {u"\"猫　耳\"", "[猫　耳]"},                                    // and the ideographic one
        {u"a\"b c\"d", "[ab cd]"},                                    // quotes inside a word
        {u"-lowres", "-[lowres]"},
        {u"-\"bad hands\"", "-[bad hands]"},
        {u"\"-lowres\"", "[-lowres]"},                                // a quoted minus is text
        {u"--x", "-[-x]"},
        {u"a OR b", "[a] | [b]"},
        {u"x a OR b", "[x] & [a] | [b]"},                             // OR binds tighter than AND
        {u"a OR b c OR d OR e", "[a] | [b] & [c] | [d] | [e]"},
        {u"-a OR b", "-[a] | [b]"},                                   // - binds tightest
        {u"a or b", "[a] & [or] & [b]"},                              // lower case or is a word
        {u"\"OR\"", "[or]"},                                          // a quoted OR is a word
        {u"-OR", "-[or]"},
        {u"prompt:cat", "prompt:[cat]"},
        {u"negative:lowres generator:novel path:/img/", "negative:[lowres] & generator:[novel] & path:[/img/]"},
        {u"Prompt:Cat", "prompt:[cat]"},                              // field names fold like terms
        {u"prompt:\"cat ears\"", "prompt:[cat ears]"},
        {u"-negative:lowres", "-negative:[lowres]"},
        {u"prompt:a:b", "prompt:[a:b]"},
        {u"prompt:a=b", "prompt:[a=b]"},                              // a field takes the rest as text
        {u"(cat:1.2)", "[(cat:1.2)]"},                                // only the field names make a field
        {u"<lora:x:0.8>", "[<lora:x:0.8>]"},                          // no key before "<": a plain word
        {u">_<", "[>_<]"},
        {u"model:abc", "model:[abc]"},
        {u"Model:\"Anything V5\" SAMPLER:euler", "model:[anything v5] & sampler:[euler]"},
        {u"lora:\"detail tweaker\" -lora:style", "lora:[detail tweaker] & -lora:[style]"},
        {u"tag:\"blue eyes\" tag:1girl", "tag:[blue eyes] & tag:[1girl]"},
        {u"Size:832X1216 size=512x512", "size:[832x1216] & {size=[512x512]}"},  // the value field and the setting
        {u"has:info -has:ERROR has:negative has:lora", "has:[info] & -has:[error] & has:[negative] & has:[lora]"},
        {u"model has lora tag", "[model] & [has] & [lora] & [tag]"},   // the words alone stay words
        {u"\"model:x\"", "[model:x]"},
        {u"tag:a=b tag:x>5", "tag:[a=b] & tag:[x>5]"},                // a field takes the rest as text
        {u"steps=30..", "#steps[30,inf]"},
        {u"steps=..28", "#steps[-inf,28]"},
        {u"steps=20..30", "#steps[20,30]"},
        {u"\"CFG scale\"=..6.5", "#cfg scale[-inf,6.5]"},
        {u"\"CFG scale\">=4.5", "#cfg scale[4.5,inf]"},
        {u"seed=-5..+5", "#seed[-5,5]"},
        {u"steps>20 steps<30", "#steps(20,inf] & #steps[-inf,30)"},
        {u"steps<=30 Steps>=10", "#steps[-inf,30] & #steps[10,inf]"},
        {u"-steps=30..", "-#steps[30,inf]"},
        {u"steps=30 OR steps=40..", "{steps=[30]} | #steps[40,inf]"},
        {u"steps=..", "{steps=[..]}"},                                // no bound: a setting as before
        {u"steps=3.5.. x=a..b y=1...2", "#steps[3.5,inf] & {x=[a..b]} & {y=[1...2]}"},
        {u"steps=\"30\"..", "{steps=[30..]}"},                          // a quoted bound is text
        {u"steps=30.", "{steps=[30.]}"},
        {u"a>=b", "{a>=[b]}"},                                        // not a number: as before
        {u"a<b", "[a<b]"},
        {u"w>.5", "[w>.5]"},
        {u"size=1e3..", "{size=[1e3..]}"},
        {u"\"prompt:x\"", "[prompt:x]"},
        {u"seed=1234", "{seed=[1234]}"},
        {u"Steps=28 Sampler=DDIM", "{steps=[28]} & {sampler=[ddim]}"},
        {u"\"CFG scale\"=7", "{cfg scale=[7]}"},
        {u"Sampler=\"DPM++ 2M\"", "{sampler=[dpm++ 2m]}"},
        {u"\"Hires upscaler\"=\"R-ESRGAN 4x+\"", "{hires upscaler=[r-esrgan 4x+]}"},
        {u"a=b=c", "{a=[b=c]}"},                                      // the first = splits
        {u"\"a=b\"=c", "{a=b=[c]}"},                                  // a quoted = is key text
        {u"-seed=1", "-{seed=[1]}"},
        {u"x=\"\"", "{x=[]}"},                                        // an empty value, written as such
        {u"seed=1 OR seed=2", "{seed=[1]} | {seed=[2]}"},
        {u"\"\"\"", nullptr},
        {u"", ""},
        {u"\u3000 ", ""},
        {u"'; DROP TABLE file; --", "[';] & [drop] & [table] & [file;] & -[-]"},
        {u"NEAR(a b) a* ^b", "[near(a] & [b)] & [a*] & [^b]"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(toWtf8(c.query));
        if (!c.expected) {
            EXPECT_THROW(parseQuery(c.query), std::runtime_error);
            continue;
        }
        EXPECT_EQ(render(parseQuery(c.query)), c.expected);
    }
}

struct ErrorCase {
    const char16_t* query;
    const char* message;
};

TEST(QueryParse, RefusedTextsSayWhy) {
    const ErrorCase cases[] = {
        {u"\"cat ears", "検索語の引用符（\"）が閉じていません。"},
        {u"a \"b\" \"c", "検索語の引用符（\"）が閉じていません。"},
        {u"OR", "OR の前とあとには検索語が必要です。"},
        {u"OR a", "OR の前とあとには検索語が必要です。"},
        {u"a OR", "OR の前とあとには検索語が必要です。"},
        {u"a OR OR b", "OR の前とあとには検索語が必要です。"},
        {u"a OR -", "「-」のあとに除外する検索語がありません。"},
        {u"-", "「-」のあとに除外する検索語がありません。"},
        {u"\"\"", "空の引用符（\"\"）は検索語になりません。"},
        {u"-\"\"", "空の引用符（\"\"）は検索語になりません。"},
        {u"prompt:", "「prompt:」のあとに検索語がありません。"},
        {u"-path:", "「path:」のあとに検索語がありません。"},
        {u"NEGATIVE:", "「negative:」のあとに検索語がありません。"},
        {u"prompt:\"\"", "空の引用符（\"\"）は検索語になりません。"},
        {u"=7", "「=」の前に設定の名前がありません。"},
        {u"\"\"=7", "「=」の前に設定の名前がありません。"},
        {u"seed=", "「=」のあとに設定の値がありません（空の値は \"\" と書きます）。"},
        {u"model:", "「model:」のあとに検索語がありません。"},
        {u"-TAG:", "「tag:」のあとに検索語がありません。"},
        {u"lora: x", "「lora:」のあとに検索語がありません。"},
        {u"has:", "「has:」のあとに検索語がありません。"},
        {u"size:", "「size:」のあとに検索語がありません。"},
        {u"has:eror", "「has:eror」は使えません。has: のあとには info、error、negative、lora のどれかを書きます。"},
        {u"-has:\"info x\"", "「has:info x」は使えません。has: のあとには info、error、negative、lora のどれかを書きます。"},
        {u"=..5", "「=」の前に設定の名前がありません。"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(toWtf8(c.query));
        try {
            parseQuery(c.query);
            ADD_FAILURE() << "parsed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(QueryParse, IllFormedTextStaysExact) {
    // A lone surrogate in the query is kept as its own bytes, not dropped.
    const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
    const Query query = parseQuery(lone);
    ASSERT_EQ(query.allOf.size(), 1u);
    EXPECT_EQ(fromWtf8(query.allOf[0].anyOf[0].text), lone);
}

}  // namespace
}  // namespace viewer

namespace viewer {
namespace {

std::u16string words(const std::u16string& prefix, std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        text += prefix + std::u16string(n.begin(), n.end()) + u" ";
    }
    return text;
}

// A query costs by its distinct terms: repeats are kept once, in the order
// they first came, and too many distinct terms are refused with the limit named.
TEST(QueryBounds, RepeatsAreKeptOnceAndTooManyDistinctTermsAreRefused) {
    const ParseCase cases[] = {
        {u"a a a", "[a]"},
        {u"A a", "[a]"},                                      // one term once folded
        {u"b a b a", "[b] & [a]"},
        {u"a OR a", "[a]"},
        {u"a OR b b OR a x", "[a] | [b] & [x]"},              // the same group in another order
        {u"a OR b a", "[a] | [b] & [a]"},                     // a group and a term are not one
        {u"-a a -a", "-[a] & [a]"},
        {u"prompt:a a seed=1 seed=1 path:a", "prompt:[a] & [a] & {seed=[1]} & path:[a]"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(toWtf8(c.query));
        EXPECT_EQ(render(parseQuery(c.query)), c.expected);
    }

    std::u16string repeated;
    for (int i = 0; i < 12'000; ++i) repeated += u"lantern ";
    EXPECT_EQ(render(parseQuery(repeated)), "[lantern]");

    EXPECT_EQ(parseQuery(words(u"w", 1000)).allOf.size(), 1000u);
    EXPECT_EQ(parseQuery(words(u"w", 1000) + words(u"w", 1000)).allOf.size(), 1000u);
    const std::string tooMany = "検索語が多すぎます。異なる検索語は 1,000 個までです。";
    EXPECT_EQ(test::messageOf([&] { parseQuery(words(u"w", 1001)); }), tooMany);
    // Terms of OR groups count one by one: 501 groups of two are 1,002 terms.
    std::u16string groups;
    for (int i = 0; i < 501; ++i) {
        const std::string n = std::to_string(i);
        const std::u16string n16(n.begin(), n.end());
        groups += u"g" + n16 + u" OR h" + n16 + u" ";
    }
    EXPECT_EQ(test::messageOf([&] { parseQuery(groups); }), tooMany);
}

}  // namespace
}  // namespace viewer
