// The "集計" page's rows and the term a click on a value adds: every term
// must parse back to its own field and a text the value contains.
#include <gtest/gtest.h>

#include "archive/match.h"
#include "archive/query.h"
#include "archive/wtf8.h"
#include "archive_ui/facet_rows.h"

namespace viewer {
namespace {

TEST(FacetRows, TermsParseBackToTheirValue) {
    struct Case {
        ValueKind kind;
        const char16_t* value;
        const char16_t* term;
        TermField field;
    };
    const Case cases[] = {
        {ValueKind::Lora, u"detail", u"lora:detail", TermField::Lora},
        {ValueKind::Lora, u"detail tweaker", u"lora:\"detail tweaker\"", TermField::Lora},
        {ValueKind::Tag, u"猫\u3000耳", u"tag:\"猫\u3000耳\"", TermField::Tag},
        {ValueKind::Tag, u"-lowres", u"tag:-lowres", TermField::Tag},     // a field's text is never an exclusion
        {ValueKind::Tag, u"OR", u"tag:OR", TermField::Tag},
        {ValueKind::Tag, u"prompt:x", u"tag:prompt:x", TermField::Tag},
        {ValueKind::Tag, u"a=b", u"tag:a=b", TermField::Tag},
        {ValueKind::Tag, u"say \"hi there\" now", u"tag:\"hi there\"", TermField::Tag},  // no escape for a quote
        {ValueKind::Model, u"NovelAI Diffusion V4.5", u"model:\"NovelAI Diffusion V4.5\"", TermField::Model},
        {ValueKind::Sampler, u"Euler a", u"sampler:\"Euler a\"", TermField::Sampler},
        {ValueKind::Generator, u"ComfyUI", u"generator:ComfyUI", TermField::Generator},
        {ValueKind::Size, u"832x1216", u"size=832x1216", TermField::Setting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toWtf8(c.value));
        const std::u16string term = facetTerm(c.kind, c.value);
        EXPECT_EQ(term, c.term);
        const Query query = parseQuery(term);
        ASSERT_EQ(query.allOf.size(), 1u);
        ASSERT_EQ(query.allOf[0].anyOf.size(), 1u);
        const QueryTerm& parsed = query.allOf[0].anyOf[0];
        EXPECT_EQ(parsed.field, c.field);
        EXPECT_FALSE(parsed.negated);
        EXPECT_TRUE(containsFolded(toWtf8(c.value), parsed.text)) << parsed.text;
    }
}

TEST(FacetRows, HeadingsThenValuesAndTheQueryGrows) {
    const std::vector<FacetList> facets = {
        {ValueKind::Model, {{"animagine", 12}, {"pony XL", 3}}},
        {ValueKind::Tag, {}},
    };
    const std::vector<FacetRow> rows = facetRows(facets);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].heading);
    EXPECT_EQ(rows[0].text, u"モデル");
    EXPECT_EQ(rows[1].text, u"animagine");
    EXPECT_EQ(rows[1].count, 12);
    EXPECT_EQ(rows[2].term, u"model:\"pony XL\"");
    EXPECT_TRUE(rows[3].heading);
    EXPECT_EQ(rows[3].text, u"タグ");

    EXPECT_EQ(queryWithTerm(u"", u"tag:x"), u"tag:x");
    EXPECT_EQ(queryWithTerm(u"silver  ", u"tag:x"), u"silver tag:x");
    EXPECT_EQ(queryWithTerm(u"猫\u3000", u"tag:x"), u"猫 tag:x");
    EXPECT_EQ(exportProgressStatus(1200, 10000), u"書き出し中… 1,200 / 10,000 件");
    EXPECT_EQ(exportDoneStatus(12345), u"12,345 件を書き出しました");
}

}  // namespace
}  // namespace viewer
