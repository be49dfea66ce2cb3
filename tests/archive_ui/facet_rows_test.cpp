// The "集計" page's rows and the term a click on a value adds: every term
// must parse back to its own field and a text the value contains.
#include <gtest/gtest.h>

#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/facets.h"
#include "archive/fts_texts.h"
#include "archive/image_values.h"
#include "archive/match.h"
#include "archive/query.h"
#include "archive/stored_record.h"
#include "archive/wtf8.h"
#include "archive_ui/facet_rows.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

// Values counted in an archive become query terms through facetTerm, and the tests follow those
// terms back through the search. The first test parses each term with parseQuery and checks its
// field and text. The second writes a few images to a temporary index, takes the counts from
// facetsOf, searches for each counted value and counts again over the images found. The last one
// checks the flat list of headings and values that facetRows builds, how queryWithTerm appends a
// term to a typed query, and the export status texts.
TEST(FacetRows, TermsParseBackToTheirValue) {
    struct Case {
        ValueKind kind;
        const char16_t* value;
        const char16_t* term;
        TermField field;
    };
    // A value with a space is quoted, and the ideographic space U+3000 counts as one. A value that
    // holds quotes itself gives only a piece of its text, here the words between them.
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
        {ValueKind::Size, u"832x1216", u"size:832x1216", TermField::Size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toWtf8(c.value));
        const std::u16string term = facetTerm(c.kind, c.value);
        EXPECT_EQ(term, c.term);
        const Query query = parseQuery(term);
        // One group with one alternative shows that the value stayed a single term; these checks
        // also stop the test before the indexing below could run past an empty vector.
        ASSERT_EQ(query.allOf.size(), 1u);
        ASSERT_EQ(query.allOf[0].anyOf.size(), 1u);
        const QueryTerm& parsed = query.allOf[0].anyOf[0];
        EXPECT_EQ(parsed.field, c.field);
        EXPECT_FALSE(parsed.negated);
        // Containment is checked, not equality, because a value with quotes in it yields a shorter
        // text: "hi there" out of the whole phrase.
        EXPECT_TRUE(containsFolded(toWtf8(c.value), parsed.text)) << parsed.text;
    }
}

// A click on a value searches for the images it was counted in: all of them.
// A size comes from the "Size" setting (WebUI) or from width and height
// (ComfyUI, NovelAI), so the term cannot be the Size setting alone.
TEST(FacetRows, AClickedValueFindsEveryImageItWasCountedIn) {
    // Declared first, so it is destroyed last, after the archive opened from it further down.
    test::TempDir dir;
    const std::string db = (dir.path() / "archive.sqlite").string();
    struct Image {
        const char* generator;
        std::vector<std::pair<std::string, std::string>> settings;
        const char* prompt;
    };
    // The first three images have the same size, 832x1216, written once as a single setting and
    // twice as width and height, so one size term has to reach both spellings.
    const Image made[] = {
        {"Stable Diffusion WebUI", {{"Size", "832x1216"}, {"Model", "pony XL"}, {"Sampler", "Euler a"}}, "1girl, <lora:detail:0.7>"},
        {"ComfyUI", {{"width", "832"}, {"height", "1216"}, {"model", "pony XL"}, {"sampler_name", "euler"}}, "1girl, blue eyes"},
        {"NovelAI", {{"width", "832"}, {"height", "1216"}}, "blue eyes"},
        {"ComfyUI", {{"width", "1024"}, {"height", "1024"}}, "say \"hi there\" now"},
    };
    {
        // The enclosing block ends this writing connection before the archive is opened again for
        // searching.
        ArchiveDb archive = openArchiveForIndex(db, nullptr);
        std::vector<PreparedImage> images;
        int n = 0;
        for (const Image& m : made) {
            SearchFields f;
            f.hasInfo = true;
            f.path = "/pics/" + std::to_string(n) + ".png";
            f.generator = m.generator;
            f.prompt = m.prompt;
            f.settings = m.settings;
            PreparedImage image;
            image.path = f.path;
            image.size = 100;
            // The path above uses the same n, so the increment has to come after it: /pics/0.png
            // gets mtime 0.
            image.mtime = n++;
            image.fields = encodeSearchFields(f);
            image.texts = packStoredTexts(std::nullopt, "");
            image.fts = ftsTextsOf(f);
            // The stored fields, the full-text entries and these values all come from the same f,
            // so that counting and searching describe the same image.
            image.values = imageValuesOf(f, "", false);
            images.push_back(std::move(image));
        }
        WriteCounts counts;
        writeImages(archive, images, {}, counts);
    }
    ArchiveDb archive = openArchiveForSearch(db);
    // The null id list counts over the whole archive; the second call below passes the ids a
    // search found and counts only those.
    const std::vector<FacetList> all = facetsOf(archive, nullptr, std::nullopt);
    bool sawSize = false;
    for (const FacetList& list : all) {
        for (const FacetEntry& entry : list.entries) {
            SCOPED_TRACE(entry.text);
            sawSize = sawSize || list.kind == ValueKind::Size;
            const std::u16string term = facetTerm(list.kind, fromWtf8(entry.text));
            const std::vector<std::int64_t> ids = matchingImageIds(archive, parseQuery(term));
            // Counted again over what the click found: the value in every image that has it.
            std::int64_t again = 0;
            // A value missing from the second count leaves again at 0, which then differs from the
            // count it was listed with.
            for (const FacetList& found : facetsOf(archive, &ids, std::nullopt)) {
                if (found.kind != list.kind) continue;
                for (const FacetEntry& e : found.entries) {
                    if (e.text == entry.text) again = e.count;
                }
            }
            // Only this value's count is compared, not the number of ids, since a term matches by
            // contained text and may also find images with a longer value.
            EXPECT_EQ(again, entry.count) << toWtf8(term);
        }
    }
    // Without this, an archive that yielded no values would run the loops zero times and pass.
    EXPECT_TRUE(sawSize);  // the sizes were among the values clicked
}

TEST(FacetRows, HeadingsThenValuesAndTheQueryGrows) {
    const std::vector<FacetList> facets = {
        {ValueKind::Model, {{"animagine", 12}, {"pony XL", 3}}},
        {ValueKind::Tag, {}},
    };
    const std::vector<FacetRow> rows = facetRows(facets);
    // One heading and two values for the models, then a heading alone for the empty tag list: 1 +
    // 2 + 1 = 4.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].heading);
    EXPECT_EQ(rows[0].text, u"モデル");
    EXPECT_EQ(rows[1].text, u"animagine");
    EXPECT_EQ(rows[1].count, 12);
    EXPECT_EQ(rows[2].term, u"model:\"pony XL\"");
    EXPECT_TRUE(rows[3].heading);
    EXPECT_EQ(rows[3].text, u"タグ");

    // An empty query gets no leading space; otherwise trailing blanks, the ideographic space
    // included, shrink to one plain space before the term.
    EXPECT_EQ(queryWithTerm(u"", u"tag:x"), u"tag:x");
    EXPECT_EQ(queryWithTerm(u"silver  ", u"tag:x"), u"silver tag:x");
    EXPECT_EQ(queryWithTerm(u"猫\u3000", u"tag:x"), u"猫 tag:x");
    EXPECT_EQ(exportProgressStatus(1200, 10000), u"書き出し中… 1,200 / 10,000 件");
    EXPECT_EQ(exportDoneStatus(12345), u"12,345 件を書き出しました");
}

}  // namespace
}  // namespace viewer
