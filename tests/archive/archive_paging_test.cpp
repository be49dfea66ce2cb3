// The search's pages against the whole answer: on an index of a few thousand
// generated records, every query's pages are exactly the slices of what the
// matcher says over all records, newest first and ties by path, whichever
// way the search finds them (the first rows walked, the candidates read by
// id, the ordered index walked); the counts agree; a search stopped from
// outside raises and delivers nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/fts_texts.h"
#include "archive/match.h"
#include "archive/query.h"
#include "archive/search_fields.h"
#include "archive/stored_record.h"
#include "archive/wtf8.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

// Words by how many records hold them: the common ones in most, the others
// in fewer and fewer, so that some queries fill a page in the first rows and
// others must be looked up.
const std::vector<std::string> kCommon = {"masterpiece", "best quality", "lowres", "1girl"};
const std::vector<std::string> kMedium = {"silver hair", "cat ears", "lantern", "猫耳", "夜桜", "armor", "smile"};
const std::vector<std::string> kRare = {"bensulo", "copper kettle", "zebra", "Ωmega", "(rare:1.3)"};

struct Generated {
    std::vector<SearchFields> fields;
    std::vector<std::int64_t> mtimes;
};

Generated generate(std::size_t count) {
    std::mt19937 random(27);
    auto chance = [&](unsigned percent) { return random() % 1000 < percent * 10; };
    Generated out;
    for (std::size_t i = 0; i < count; ++i) {
        SearchFields f;
        f.path = "/pics/sub" + std::to_string(i % 7) + "/" + (i % 13 == 0 ? "Ä" : "") + "img" + std::to_string(i) + ".png";
        const bool failed = i % 97 == 0;
        if (!failed) {
            f.hasInfo = true;
            f.generator = i % 5 ? "Stable Diffusion WebUI" : "NovelAI";
            for (const std::string& w : kCommon) if (chance(80)) f.prompt += w + ", ";
            for (const std::string& w : kMedium) if (chance(6)) f.prompt += w + ", ";
            for (const std::string& w : kRare) if (random() % 1000 < 3) f.prompt += w + ", ";
            f.negative = chance(70) ? "lowres, bad anatomy, worst quality" : "watermark";
            if (chance(10)) f.sourceTexts.push_back("hires " + kMedium[random() % kMedium.size()]);
            f.settings = {{"Steps", std::to_string(20 + random() % 3)}, {"Sampler", i % 3 ? "DDIM" : "Euler a"},
                          {"Seed", std::to_string(random() % 50)}};
        }
        out.fields.push_back(std::move(f));
        // Few distinct times, so that many results tie and go by their path.
        out.mtimes.push_back(static_cast<std::int64_t>(random() % 300) * 1'000'000'000);
    }
    return out;
}

void writeIndex(const std::string& db, const Generated& g) {
    ArchiveDb archive = openArchiveForIndex(db, nullptr);
    std::vector<PreparedImage> images;
    for (std::size_t i = 0; i < g.fields.size(); ++i) {
        PreparedImage image;
        image.path = g.fields[i].path;
        image.size = 1000 + static_cast<std::int64_t>(i);
        image.mtime = g.mtimes[i];
        image.failed = !g.fields[i].hasInfo;
        image.fields = encodeSearchFields(g.fields[i]);
        image.texts = packStoredTexts(std::nullopt, image.failed ? "読めません" : "");
        image.fts = ftsTextsOf(g.fields[i]);
        images.push_back(std::move(image));
    }
    WriteCounts counts;
    writeImages(archive, images, {}, counts);
}

struct Expected {
    std::string path;
    std::int64_t mtime;
};

// Today's whole answer: every record the matcher accepts, newest first, ties by path.
std::vector<Expected> wholeAnswer(const Generated& g, const Query& query) {
    std::vector<Expected> out;
    for (std::size_t i = 0; i < g.fields.size(); ++i) {
        if (query.allOf.empty() || queryMatches(query, g.fields[i])) out.push_back({g.fields[i].path, g.mtimes[i]});
    }
    std::sort(out.begin(), out.end(), [](const Expected& a, const Expected& b) {
        return a.mtime != b.mtime ? a.mtime > b.mtime : a.path < b.path;
    });
    return out;
}

class ArchivePaging : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        generated_ = new Generated(generate(6000));
        db_ = new std::string(toWtf8((dir_->path() / "archive.sqlite").u16string()));
        writeIndex(*db_, *generated_);
    }
    static void TearDownTestSuite() {
        delete db_;
        delete generated_;
        delete dir_;
    }
    static test::TempDir* dir_;
    static Generated* generated_;
    static std::string* db_;
};
test::TempDir* ArchivePaging::dir_ = nullptr;
Generated* ArchivePaging::generated_ = nullptr;
std::string* ArchivePaging::db_ = nullptr;

TEST_F(ArchivePaging, EveryPageIsTheSliceOfTheWholeAnswer) {
    const char16_t* queries[] = {
        u"", u"a", u"e", u"m", u"猫", u"ma", u"masterpiece", u"lowres", u"-lowres", u"-masterpiece", u"-bensulo", u"-zebra -Ωmega",
        u"lantern", u"\"cat ears\"", u"silver hair", u"lantern 猫耳", u"masterpiece lantern", u"bensulo", u"bensulo masterpiece",
        u"zebra OR bensulo", u"-a", u"prompt:lantern", u"negative:lowres", u"-negative:lowres", u"generator:novel", u"steps=21",
        u"Sampler=\"Euler a\" seed=7", u"-steps=21 lantern", u"path:sub3", u"path:ä", u"path:Ä img1", u"hires", u"img12",
        u"lowres, bad anatomy, worst quality, watermark, masterpiece, best quality, 1girl, smile, armor",
        u"masterpiece -lowres armor OR smile", u"copper kettle", u"\"copper kettle\" -\"best quality\"", u"(rare:1.3)",
        u"nothing-holds-this", u"1girl -1girl",
    };
    const SearchPage pages[] = {{0, 0}, {0, 1}, {0, 50}, {3, 7}, {0, 200}, {100, 50}, {2040, 30}, {5990, 50}, {7000, 5}};
    for (const char16_t* text : queries) {
        SCOPED_TRACE(toWtf8(text));
        const Query query = parseQuery(text);
        const std::vector<Expected> whole = wholeAnswer(*generated_, query);
        ArchiveDb archive = openArchiveForSearch(*db_);
        EXPECT_EQ(countMatches(archive, query), whole.size());
        for (const SearchPage& page : pages) {
            SCOPED_TRACE("offset " + std::to_string(page.offset) + " limit " + std::to_string(page.limit));
            const SearchOutcome outcome = searchArchive(archive, query, page);
            std::vector<std::string> expected;
            const std::size_t end = page.limit ? std::min(whole.size(), page.offset + page.limit) : whole.size();
            for (std::size_t i = page.offset; i < end; ++i) expected.push_back(whole[i].path);
            std::vector<std::string> actual;
            for (const SearchHit& hit : outcome.hits) actual.push_back(hit.path);
            EXPECT_EQ(actual, expected);
            EXPECT_EQ(outcome.skippedRecords, 0u);
        }
    }
}

// The connection's progress handler asks SQLite to stop, as the window's
// search thread does when a later keystroke supersedes the search.
TEST_F(ArchivePaging, AStoppedSearchRaisesAndDeliversNothing) {
    ArchiveDb archive = openArchiveForSearch(*db_);
    int calls = 0;
    sqlite3_progress_handler(
        archive.db.get(), 10, [](void* count) { return ++*static_cast<int*>(count) > 3 ? 1 : 0; }, &calls);
    for (const char16_t* text : {u"a", u"lantern", u"-bensulo", u"path:sub3"}) {
        SCOPED_TRACE(toWtf8(text));
        calls = 0;
        EXPECT_THROW(searchArchive(archive, parseQuery(text), {}), SearchInterrupted);
        calls = 0;
        EXPECT_THROW(searchArchive(archive, parseQuery(text), {0, 50}), SearchInterrupted);
        calls = 0;
        EXPECT_THROW(countMatches(archive, parseQuery(text)), SearchInterrupted);
    }
    // The connection answers again once nothing stops it.
    sqlite3_progress_handler(archive.db.get(), 0, nullptr, nullptr);
    EXPECT_EQ(searchArchive(archive, parseQuery(u"bensulo"), {}).hits.size(), wholeAnswer(*generated_, parseQuery(u"bensulo")).size());
}

}  // namespace
}  // namespace viewer
