// The values the index keeps: facets and value terms against a brute-force
// count over a generated index, through adds, updates and drops, and the
// values made again from the stored records alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/facets.h"
#include "archive/fts_texts.h"
#include "archive/match.h"
#include "archive/query.h"
#include "archive/stored_record.h"
#include "archive/value_store.h"
#include "archive/wtf8.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

// One generated image: what the indexer would have read.
struct Generated {
    SearchFields fields;
    std::string source;  // NovelAI's "Source" entry
    // A failed image carries nothing but its path and this state.
    bool failed = false;
};

// Derives the stored fields, packed texts, full-text input and values from the same Generated, so
// the index and the expected results computed from g can differ only through the code under test.
PreparedImage prepared(const Generated& g) {
    PreparedImage image;
    image.path = g.fields.path;
    image.size = 100;
    image.mtime = 1'700'000'000'000'000'000;
    image.failed = g.failed;
    image.fields = encodeSearchFields(g.fields);
    // An absent meta stands for a file that could not be read, an empty ImageMetadata for a
    // readable one that carries no information.
    std::optional<ImageMetadata> meta;
    if (!g.failed) {
        meta = ImageMetadata{};
        // The Source entry has to be among the stored texts as well as in the values, since a
        // rebuild has only the stored records to take the NovelAI model from.
        if (!g.source.empty()) meta->texts.push_back({u"Source", fromWtf8(g.source)});
    }
    image.texts = packStoredTexts(meta, g.failed ? "読めません" : "");
    image.fts = ftsTextsOf(g.fields);
    image.values = imageValuesOf(g.fields, g.source, g.failed);
    return image;
}

// A collection with the case variants and repeats that make counting hard.
class Collection {
public:
    // The engine's raw output is used with a modulo, not through a standard distribution, so a
    // seed gives the same collection with every standard library.
    explicit Collection(unsigned seed) : random_(seed) {}

    // The number n decides the kind of image: multiples of 13 are failed, other multiples of 11
    // have no information, and of the rest multiples of 4 are NovelAI. So 0 and 13 fail, 11 and 44
    // are bare and 4 is NovelAI. The remaining details come from the random engine, so they depend
    // on the calls made before.
    Generated make(int n) {
        Generated g;
        g.fields.path = "/pics/" + std::to_string(n) + ".png";
        if (n % 13 == 0) {
            g.failed = true;
            return g;
        }
        if (n % 11 == 0) return g;  // no information
        g.fields.hasInfo = true;
        const bool novelAi = n % 4 == 0;
        g.fields.generator = novelAi ? "NovelAI" : pick({"Stable Diffusion WebUI", "ComfyUI"});
        std::string prompt;
        for (int t = 0; t < 5; ++t) {
            // Five draws with repetition let one image meet a value several times, also under
            // different spellings: "Blue Eyes" with "blue eyes", "(smile:1.2)" with "{smile}", or
            // the two detail LoRAs, one of which has a folder and an extension.
            prompt += (t ? ", " : "") + pick({"Blue Eyes", "blue eyes", "BLUE EYES", "1girl", "(smile:1.2)", "{smile}",
                                              "cat ears", "猫耳", "[lowres]", "<lora:Folder/Detail.safetensors:0.7>",
                                              "<lora:detail:1>", "<lyco:style:0.5>", "a", "B", "b"});
        }
        g.fields.prompt = prompt;
        if (random_() % 2) g.fields.negative = "lowres";
        auto& s = g.fields.settings;
        s.emplace_back("Steps", std::to_string(20 + random_() % 15));
        s.emplace_back(pick({"Sampler", "sampler_name", "sampler"}), pick({"Euler a", "euler A", "DDIM", "DPM++ 2M"}));
        // "7" and "7.0" are one number in two spellings, and "x" is no decimal, so it must yield
        // no number for the cfg terms to find.
        s.emplace_back(pick({"CFG scale", "cfg"}), pick({"4.5", "7", "7.0", "-1", "x"}));
        if (novelAi) {
            // A NovelAI image gets no Model setting: its model comes from the Source entry and its
            // size from the width and height pair.
            g.source = pick({"NovelAI Diffusion V4.5", "novelai diffusion v4.5", "Stable Diffusion XL"});
            s.emplace_back("width", "832");
            s.emplace_back("height", pick({"1216", "832"}));
        } else {
            s.emplace_back(pick({"Model", "model"}), pick({"animagine", "Animagine", "ponyXL", "sdxl/base.safetensors"}));
            if (random_() % 2) s.emplace_back("Size", pick({"512x512", "832x1216"}));
            // Names the detail LoRA again, which the prompt may already hold, and adds one that
            // occurs nowhere else.
            if (random_() % 3 == 0) s.emplace_back("Lora hashes", "detail: 1a2b, Other.pt: 3c4d");
        }
        return g;
    }

private:
    // The list must not be empty, as its size is the divisor of the modulo.
    std::string pick(std::initializer_list<const char*> from) { return *(from.begin() + random_() % from.size()); }
    std::mt19937 random_;
};

// The facets as they must be: counted image by image from the values.
std::vector<FacetList> bruteFacets(const std::vector<const Generated*>& images, const std::vector<const Generated*>& all,
                                   std::optional<std::size_t> top) {
    // The spelling shown is the most frequent over the whole index.
    std::map<std::pair<ValueKind, std::string>, std::map<std::string, int>> spellings;
    // Spellings are counted over all images even when the facets cover only some, so the spelling
    // shown for a narrowed query may be one that none of its images uses.
    for (const Generated* g : all) {
        for (const ImageValue& v : imageValuesOf(g->fields, g->source, g->failed).values) ++spellings[{v.kind, v.folded}][v.spelling];
    }
    std::map<std::pair<ValueKind, std::string>, std::int64_t> counts;
    for (const Generated* g : images) {
        // Adds one per image and value, which relies on imageValuesOf giving a folded value once
        // however often the image repeats it.
        for (const ImageValue& v : imageValuesOf(g->fields, g->source, g->failed).values) ++counts[{v.kind, v.folded}];
    }
    std::vector<FacetList> out;
    // A kind without values still gets its list, in the order of kFacetKinds, because the
    // comparison covers the headings too.
    for (const FacetKindInfo& info : kFacetKinds) {
        FacetList list{info.kind, {}};
        for (const auto& [key, count] : counts) {
            if (key.first != info.kind) continue;
            // The images must all be among those in `all`. Otherwise forms could be empty here and
            // best would point at no element.
            const auto& forms = spellings[key];
            // The higher count orders first and a tie goes to the smaller text: "Blue Eyes" and
            // "blue eyes" at 3 each show as "Blue Eyes", since "B" sorts before "b".
            const auto best = std::min_element(forms.begin(), forms.end(), [](const auto& a, const auto& b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            list.entries.push_back({best->first, count});
        }
        // Ties are ordered by the spelling shown, not by the folded key that the map is sorted by.
        std::sort(list.entries.begin(), list.entries.end(), [](const FacetEntry& a, const FacetEntry& b) {
            return a.count != b.count ? a.count > b.count : a.text < b.text;
        });
        // The min keeps resize from growing a short list with blank entries. Without a top, each
        // kind uses its own default.
        list.entries.resize(std::min(list.entries.size(), top.value_or(info.defaultTop)));
        out.push_back(std::move(list));
    }
    return out;
}

// Turns the facets into text so that one EXPECT_EQ compares kinds, order, counts and spellings and
// prints a readable difference.
std::string rendered(const std::vector<FacetList>& facets) {
    std::string out;
    for (const FacetList& list : facets) {
        out += "#" + std::to_string(static_cast<int>(list.kind)) + "\n";
        for (const FacetEntry& e : list.entries) out += "  " + std::to_string(e.count) + " " + e.text + "\n";
    }
    return out;
}

// Holds the database path and, in live, what the index ought to contain. Code that writes to the
// index has to change live in step with it, as the expected results are computed from live alone.
struct Fixture {
    test::TempDir dir;
    std::string db = toWtf8((dir.path() / "archive.sqlite").u16string());
    std::map<std::string, Generated> live;  // by path

    // The pointers lead into live and stay valid until their entry is erased or the Fixture ends.
    std::vector<const Generated*> everything() const {
        std::vector<const Generated*> out;
        for (const auto& [path, g] : live) out.push_back(&g);
        return out;
    }
};

// Adds 240 images, changes 60 of them and drops 20 others, in batches as the
// indexer does. The images after the first 120 take ids on both sides of a
// block boundary of value_images (an image row of the test's own, gone
// before anything is asked, holds the ids below them), so that the changes
// and drops reach both a block's first and last rows.
void build(Fixture& f, ArchiveDb& archive) {
    Collection collection(29);
    WriteCounts counts;
    std::vector<PreparedImage> batch;
    // The placeholder takes this id and image 120 the next, 60 below the boundary. With ids
    // running on by one, images 120 to 179 fill the last 60 ids of the block and image 180 gets
    // the first id of the next.
    const std::int64_t lastBeforeBoundary = (std::int64_t{1} << kValueBlockBits) - 61;
    for (int n = 0; n < 240; ++n) {
        if (n == 120) {
            // The images still waiting must be written before the placeholder, or they would take
            // ids above it and image 120 would no longer start 60 below the boundary.
            writeImages(archive, batch, {}, counts);
            batch.clear();
            Statement(archive.db.get(), "INSERT INTO image(id, path, size, mtime, failed) VALUES(?1, 'placeholder', 0, 0, 0)")
                .bind(1, lastBeforeBoundary)
                .run();
        }
        Generated g = collection.make(n);
        batch.push_back(prepared(g));
        // The key is read before the assignment moves g away, and prepared has already taken its
        // copy above.
        f.live[g.fields.path] = std::move(g);
        if (batch.size() == 50) {
            writeImages(archive, batch, {}, counts);
            batch.clear();
        }
    }
    // Images 120 to 219 are written by now, so the last 20 still continue after the highest id.
    // Had the placeholder gone before any of them was written, SQLite would have gone on from the
    // first 120 instead.
    Statement(archive.db.get(), "DELETE FROM image WHERE path = 'placeholder'").run();
    EXPECT_EQ(storedAt(archive, "/pics/120.png")->id, lastBeforeBoundary + 1);
    writeImages(archive, batch, {}, counts);
    batch.clear();
    for (int n = 0; n < 60; ++n) {
        // The new number gives the path another kind of image, not just other settings:
        // /pics/0.png was failed, and from 1000 it becomes a NovelAI image. Updates thus have to
        // take old values out as well as put new ones in.
        Generated g = collection.make(1000 + n);
        g.fields.path = "/pics/" + std::to_string(n * 3) + ".png";
        PreparedImage image = prepared(g);
        image.size = 200;  // a changed file
        batch.push_back(std::move(image));
        f.live[g.fields.path] = std::move(g);
    }
    std::vector<std::int64_t> removed;
    // Steps of 8 from 1 give 30 numbers, of which 10 are multiples of 3 and are skipped, leaving
    // the 20 drops.
    for (int n = 1; n < 240; n += 8) {
        if (n % 3 == 0) continue;  // changed above
        const std::string path = "/pics/" + std::to_string(n) + ".png";
        removed.push_back(storedAt(archive, path)->id);
        f.live.erase(path);
    }
    // Changes and drops go in one call, so a value can lose images through both in the same write.
    writeImages(archive, batch, removed, counts);
}

TEST(Facets, CountsMatchABruteForceCountThroughChangesAndDrops) {
    Fixture f;
    {
        // The index is written and closed in a scope of its own, so what follows reads the
        // database as a search finds it on disk.
        ArchiveDb archive = openArchiveForIndex(f.db, ArchiveOpenOptions{});
        build(f, archive);
    }
    ArchiveDb archive = openArchiveForSearch(f.db);
    const std::vector<const Generated*> all = f.everything();
    // A null id list asks for the whole index, and an absent top for each kind's default.
    EXPECT_EQ(rendered(facetsOf(archive, nullptr, std::nullopt)), rendered(bruteFacets(all, all, std::nullopt)));

    // A few images (counted one by one) and most of them (the whole less the rest).
    for (const char16_t* text : {u"model:animagine", u"-has:error", u"tag:\"blue eyes\" steps=25..", u"has:lora OR sampler:ddim", u"zzz"}) {
        SCOPED_TRACE(toWtf8(text));
        const Query query = parseQuery(text);
        std::vector<const Generated*> matching;
        for (const Generated* g : all) {
            if (queryMatches(query, viewOf(g->fields), imageValuesOf(g->fields, g->source, g->failed))) matching.push_back(g);
        }
        // "zzz" matches no generated image, so ids is empty. A pointer to an empty list must give
        // empty facets, unlike the null pointer above, which means everything.
        const std::vector<std::int64_t> ids = matchingImageIds(archive, query);
        EXPECT_EQ(ids.size(), matching.size());
        EXPECT_EQ(rendered(facetsOf(archive, &ids, 7)), rendered(bruteFacets(matching, all, 7)));
    }
}

// Takes queryMatches, run over the generated images, as the reference, and requires both
// searchArchive and matchingImageIds to agree with it for each query.
TEST(Facets, ValueTermsAnswerExactlyAsTheMatcher) {
    Fixture f;
    {
        ArchiveDb archive = openArchiveForIndex(f.db, ArchiveOpenOptions{});
        build(f, archive);
    }
    ArchiveDb archive = openArchiveForSearch(f.db);
    // Some of these must find nothing: "lora:folder", as a LoRA's folder is not part of its name,
    // and "tag:lora", as a complete <lora:...> is no tag. The negated terms matter as much, since
    // they must also return images that have no value of that kind.
    const char16_t* queries[] = {
        u"model:animagine", u"model:NOVELAI", u"model:\"diffusion xl\"", u"-model:pony", u"sampler:\"euler a\"",
        u"sampler:dpm OR sampler:ddim", u"lora:detail", u"lora:other", u"-lora:style", u"lora:folder",
        u"tag:\"blue eyes\"", u"tag:smile -tag:b", u"tag:猫", u"tag:lora", u"has:info", u"-has:info", u"has:error",
        u"has:negative -has:lora", u"size:832x1216", u"size:832x OR -size:512", u"steps=25..", u"steps=..22", u"steps=21..23", u"steps>30", u"steps<21",
        u"\"CFG scale\"=..6.5", u"cfg>=7", u"\"cfg scale\"=-1..-1", u"-steps=25..", u"steps=25.. OR has:error",
        // Mixed with a term the full-text tables answer only roughly: sifted with the stored values.
        u"tag:smile e", u"ab model:anim", u"-has:error b", u"sampler:euler OR e", u"steps=30.. 猫",
    };
    for (const char16_t* text : queries) {
        SCOPED_TRACE(toWtf8(text));
        const Query query = parseQuery(text);
        std::set<std::string> expected;
        for (const Generated* g : f.everything()) {
            if (queryMatches(query, viewOf(g->fields), imageValuesOf(g->fields, g->source, g->failed))) expected.insert(g->fields.path);
        }
        std::set<std::string> actual;
        // The default page has to hold the whole result, as a cut one would leave paths missing
        // from actual.
        for (const SearchHit& hit : searchArchive(archive, query, SearchPage{}).hits) actual.insert(hit.path);
        EXPECT_EQ(actual, expected);
        // The set above hides an image returned twice; comparing the number of ids does not.
        EXPECT_EQ(matchingImageIds(archive, query).size(), expected.size());
    }
}

TEST(Facets, ValuesMadeAgainFromTheStoredRecordsAreTheSame) {
    Fixture f;
    std::string before;
    {
        ArchiveDb archive = openArchiveForIndex(f.db, ArchiveOpenOptions{});
        build(f, archive);
        // A top of 1000 is far more than the generated values of any kind, so no difference can
        // hide behind the cut.
        before = rendered(facetsOf(archive, nullptr, 1000));
        WriteTransaction rebuild(archive.db.get());
        rebuildImageValues(archive.db.get());
        rebuild.commit();
    }
    ArchiveDb archive = openArchiveForSearch(f.db);
    EXPECT_EQ(rendered(facetsOf(archive, nullptr, 1000)), before);
    // Equality alone would also hold if both sides lacked the Source models, so one of them is
    // looked for by name.
    EXPECT_NE(before.find("NovelAI Diffusion V4.5"), std::string::npos) << "the Source entry is read from the stored texts";
}

// A batch that finds a stored record it cannot decode makes the full-text
// tables and the values again from the records, the value tables anew,
// while its own writer of values is still open on them.
TEST(Facets, ABatchThatMeetsADamagedRecordMakesTheValuesAgain) {
    Fixture f;
    {
        ArchiveDb archive = openArchiveForIndex(f.db, ArchiveOpenOptions{});
        build(f, archive);
    }
    // Image 5 is neither changed nor dropped by build, so its record is there to be overwritten.
    const std::string damaged = "/pics/5.png";
    {
        ArchiveDb archive = openArchiveForIndex(f.db, ArchiveOpenOptions{});
        Statement(archive.db.get(), "UPDATE content SET fields = x'02ff' WHERE id = ?1").bind(1, storedAt(archive, damaged)->id).run();
    }
    ArchiveOpenOptions deferred;
    deferred.deferCheck = true;  // the damage is met by the batch, not by the open
    {
        ArchiveDb archive = openArchiveForIndex(f.db, deferred);
        Collection collection(7);
        std::vector<PreparedImage> batch;
        for (const std::string& path : {damaged, std::string("/pics/6.png"), std::string("/pics/500.png")}) {
            // The batch size serves as a counter: the damaged path gets 2000, a NovelAI image,
            // 6.png gets 2001, and 500.png gets 2002, a multiple of 13 and so a failed one. The
            // batch thus replaces the damaged record, updates a sound one and adds a new one.
            Generated g = collection.make(2000 + static_cast<int>(batch.size()));
            g.fields.path = path;
            PreparedImage image = prepared(g);
            image.size = 300;
            batch.push_back(std::move(image));
            f.live[path] = std::move(g);
        }
        WriteCounts counts;
        writeImages(archive, batch, {}, counts);
    }
    ArchiveDb archive = openArchiveForSearch(f.db);
    const std::vector<const Generated*> all = f.everything();
    // The batch replaces the damaged record itself, so the expected facets need no exception for
    // it.
    EXPECT_EQ(rendered(facetsOf(archive, nullptr, 1000)), rendered(bruteFacets(all, all, 1000)));
    const Query query = parseQuery(u"has:info");
    std::size_t expected = 0;
    for (const Generated* g : all) expected += queryMatches(query, viewOf(g->fields), imageValuesOf(g->fields, g->source, g->failed));
    EXPECT_EQ(matchingImageIds(archive, query).size(), expected);
}

TEST(Facets, DroppingEveryImageLeavesNoValues) {
    Fixture f;
    ArchiveDb archive = openArchiveForIndex(f.db, ArchiveOpenOptions{});
    build(f, archive);
    // The empty query has to select failed and bare images too, because whatever it missed would
    // keep its rows and show in the counts below.
    std::vector<std::int64_t> ids = matchingImageIds(archive, parseQuery(u""));
    WriteCounts counts;
    writeImages(archive, {}, ids, counts);
    for (const char* table : {"facet_value", "facet_spelling", "value_images", "image_values", "image_number"}) {
        Statement rows(archive.db.get(), std::string("SELECT count(*) FROM ") + table);
        ASSERT_TRUE(rows.step());
        EXPECT_EQ(rows.integer(0), 0) << table;
    }
}

TEST(Facets, TiesAreOrderedByTheTextShownAndCutAtTop) {
    Fixture f;
    ArchiveDb archive = openArchiveForIndex(f.db, ArchiveOpenOptions{});
    std::vector<PreparedImage> batch;
    // Tags b, B (one value, spelled B twice), a, c once each and "z" three times.
    const char* prompts[] = {"z, B, a", "z, B", "z, b, c"};
    int n = 0;
    for (const char* prompt : prompts) {
        Generated g;
        g.fields.hasInfo = true;
        g.fields.path = "/t/" + std::to_string(n++) + ".png";
        g.fields.generator = "Stable Diffusion WebUI";
        g.fields.prompt = prompt;
        batch.push_back(prepared(g));
    }
    WriteCounts counts;
    writeImages(archive, batch, {}, counts);
    const std::vector<FacetList> facets = facetsOf(archive, nullptr, 3);
    // Tag is the sixth kind. The assertion on the next line stops the test if the order of kinds
    // changes, before another list is read as tags.
    const FacetList& tags = facets[5];
    ASSERT_EQ(tags.kind, ValueKind::Tag);
    ASSERT_EQ(tags.entries.size(), 3u);
    EXPECT_EQ(tags.entries[0].text, "B");  // 3 images, spelled B twice
    EXPECT_EQ(tags.entries[0].count, 3);
    // B and z both have 3 images, and "B" comes before "z" by code point.
    EXPECT_EQ(tags.entries[1].text, "z");
    EXPECT_EQ(tags.entries[2].text, "a");  // a and c tie at 1: code-point order, c cut
}

}  // namespace
}  // namespace viewer
