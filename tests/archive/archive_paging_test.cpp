// The search's pages against the whole answer: on an index of a few thousand
// generated records, every query's pages are exactly the slices of what the
// matcher says over all records, newest first and ties by path, whichever
// way the search finds them (the first rows walked, the candidates read by
// id, the ordered index walked, many candidates sifted on readers of their
// own beside the walk); the counts agree; a search stopped from outside, at
// any moment, raises and delivers nothing; readers of the same snapshot are
// refused once another writer has committed, so that a search's answer is
// that of its own snapshot.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/fts_texts.h"
#include "archive/id_set.h"
#include "archive/match.h"
#include "archive/query.h"
#include "archive/record_sift.h"
#include "archive/same_snapshot.h"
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
        u"masterpiece 1girl \"best quality\" lantern smile",  // common words, rare together: the first rows given up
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
    for (const char16_t* text : {u"a", u"lantern", u"-bensulo", u"path:sub3", u"-lowres"}) {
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

// Stopped at a call of the progress handler before the readers begin (in
// the planning and the lookups) and after (in the walk while they sift):
// every stop raises, the readers stop with it, and the connection answers
// exactly again afterwards.
TEST_F(ArchivePaging, AStopBeforeOrWhileTheReadersSiftRaises) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: every record is sifted on the search's own connection";
    ArchiveDb archive = openArchiveForSearch(*db_);
    struct Stop {
        int calls = 0;
        int at = 0;  // stops from this call on; 0: never
    } stop;
    sqlite3_progress_handler(
        archive.db.get(), 10,
        [](void* p) {
            auto* s = static_cast<Stop*>(p);
            return ++s->calls >= s->at && s->at > 0 ? 1 : 0;
        },
        &stop);
    int callsBeforeReaders = -1;
    int armAfterReaders = 0;  // calls after the readers begin
    setReadersOpeningHook([&] {
        callsBeforeReaders = stop.calls;
        if (armAfterReaders) stop.at = stop.calls + armAfterReaders;
    });
    for (const char16_t* text : {u"lowres", u"-lowres", u"masterpiece"}) {
        SCOPED_TRACE(toWtf8(text));
        const Query query = parseQuery(text);
        const std::size_t whole = wholeAnswer(*generated_, query).size();
        for (const bool counting : {false, true}) {
            SCOPED_TRACE(counting ? "countMatches" : "searchArchive");
            const auto run = [&] { return counting ? countMatches(archive, query) : searchArchive(archive, query, {}).hits.size(); };
            stop = {};
            armAfterReaders = 0;
            ASSERT_EQ(run(), whole);
            const int before = callsBeforeReaders;
            ASSERT_GT(before, 4);  // the readers began
            for (int k = 1; k < 4; ++k) {
                stop = {0, before * k / 4};
                EXPECT_THROW(run(), SearchInterrupted) << "stopped at call " << stop.at;
            }
            // The walk beside the readers is the search's own; the count has
            // only the sifting, whose share on this thread depends on timing.
            for (const int after : {1, 10, 100}) {
                if (counting) break;
                stop = {};
                armAfterReaders = after;
                EXPECT_THROW(run(), SearchInterrupted) << after << " calls after the readers began";
            }
            stop = {};
            armAfterReaders = 0;
            EXPECT_EQ(run(), whole);
        }
    }
    setReadersOpeningHook({});
}

// The search's own snapshot is the one every reader reads: the probe refuses
// readers once another connection has committed since it was made.
TEST_F(ArchivePaging, ReadersBeginOnTheSearchsSnapshotOrNotAtAll) {
    test::TempDir dir;
    const std::filesystem::path copy = dir.path() / "copy.sqlite";
    std::filesystem::copy_file(std::filesystem::path(fromWtf8(*db_)), copy);
    const std::string file = toWtf8(copy.u16string());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    SqliteDb writer(raw);
    const auto commit = [&] { execute(writer.get(), "UPDATE image SET size = size + 1 WHERE id = 1"); };

    const struct {
        const char* when;  // another writer commits
        std::size_t readers;
    } cases[] = {{"never", 3}, {"before the probe", 3}, {"after the search's first read", 0}, {"after the probe, before the read", 0}};
    ArchiveDb archive = openArchiveForSearch(file);
    sqlite3* db = archive.db.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const std::string when = c.when;
        if (when == "before the probe") commit();
        SnapshotProbe probe(db);
        if (when == "after the probe, before the read") commit();
        execute(db, "BEGIN");
        Statement size(db, "SELECT size FROM image WHERE id = 1");
        ASSERT_TRUE(size.step());
        const std::int64_t seen = size.integer(0);
        size.reset();
        if (when == "after the search's first read") commit();
        const std::vector<SqliteDb> readers = probe.readers(3);
        EXPECT_EQ(readers.size(), c.readers);
        for (const SqliteDb& reader : readers) {
            EXPECT_EQ(sqlite3_get_autocommit(reader.get()), 0);  // inside its read transaction
            Statement theirs(reader.get(), "SELECT size FROM image WHERE id = 1");
            ASSERT_TRUE(theirs.step());
            EXPECT_EQ(theirs.integer(0), seen);
        }
        execute(db, "COMMIT");
    }
}

// Another writer drops most records between the search's first read and its
// readers' opening: the readers are refused, and the answer is still exactly
// that of the records the search began with.
TEST_F(ArchivePaging, AWriterCommittingWhileASearchSiftsLeavesItsAnswerAsItBegan) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: every record is sifted on the search's own connection";
    // Each search on a copy of its own, dropped under it once.
    const auto onCopy = [&](const auto& search) {
        test::TempDir dir;
        const std::filesystem::path copy = dir.path() / "copy.sqlite";
        std::filesystem::copy_file(std::filesystem::path(fromWtf8(*db_)), copy);
        const std::string file = toWtf8(copy.u16string());
        ArchiveDb archive = openArchiveForSearch(file);
        int drops = 0;
        setReadersOpeningHook([&] {
            if (drops++) return;
            sqlite3* raw = nullptr;
            sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
            SqliteDb writer(raw);
            execute(writer.get(), "DELETE FROM content WHERE id % 4 <> 1");
        });
        search(archive);
        setReadersOpeningHook({});
        EXPECT_EQ(drops, 1);  // it had many candidates to sift
        // The drops are there for a search begun after them.
        EXPECT_LT(countMatches(archive, parseQuery(u"lowres")), wholeAnswer(*generated_, parseQuery(u"lowres")).size() / 2);
    };
    for (const char16_t* text : {u"lowres", u"-lowres", u"masterpiece"}) {
        SCOPED_TRACE(toWtf8(text));
        const Query query = parseQuery(text);
        const std::vector<Expected> whole = wholeAnswer(*generated_, query);
        std::vector<std::string> expected;
        for (const Expected& e : whole) expected.push_back(e.path);
        onCopy([&](ArchiveDb& archive) {
            std::vector<std::string> actual;
            for (const SearchHit& hit : searchArchive(archive, query, {}).hits) actual.push_back(hit.path);
            EXPECT_EQ(actual, expected);
        });
        onCopy([&](ArchiveDb& archive) { EXPECT_EQ(countMatches(archive, query), whole.size()); });
        onCopy([&](ArchiveDb& archive) {
            const Ids ids = matchingImageIds(archive, query);
            EXPECT_EQ(ids.size(), whole.size());
        });
    }
}

// Candidates sifted in one pass along the records, stepping over short gaps
// and seeking past long ones, agree with sifting each alone, ids of no record
// included; on many threads as on one.
TEST_F(ArchivePaging, CandidatesSiftedInOnePassAgreeWithEachSiftedAlone) {
    ArchiveDb archive = openArchiveForSearch(*db_);
    sqlite3* db = archive.db.get();
    std::mt19937 random(5);
    const Query query = parseQuery(u"lowres");
    for (const int gap : {1, 2, 9, 10, 40, 700}) {
        SCOPED_TRACE("gaps up to " + std::to_string(gap));
        Ids ids = {-3, 0};
        for (std::int64_t id = 1; id <= 6010; id += 1 + static_cast<std::int64_t>(random() % gap)) ids.push_back(id);
        ids.push_back(9'000'000);
        execute(db, "BEGIN");
        RecordSifter sifter(db, query);
        std::size_t skipped = 0;
        Ids alone;
        for (const std::int64_t id : ids) {
            if (sifter.matches(id, skipped)) alone.push_back(id);
        }
        EXPECT_EQ(sifter.matchingOf(ids, skipped), alone);
        execute(db, "COMMIT");
        SnapshotProbe probe(db);
        execute(db, "BEGIN");
        EXPECT_EQ(matchingRecords(db, query, ids, &probe, skipped), alone);
        execute(db, "COMMIT");
        EXPECT_EQ(skipped, 0u);
    }
}

// One bit per id answers as the set does, complements and ids past the
// highest included.
TEST(IdBits, AnswersAsTheSetItIsMadeOf) {
    const IdSet sets[] = {IdSet::none(), IdSet::all(), {{0, 5, 63, 64, 200}, false}, {{0, 5, 63, 64, 200}, true}, {{7}, true}};
    for (const IdSet& set : sets) {
        for (const std::int64_t highest : {std::int64_t{0}, std::int64_t{64}, std::int64_t{150}, std::int64_t{1} << 40}) {
            const IdBits bits(set, highest);
            for (const std::int64_t id : {-1, 0, 1, 5, 7, 63, 64, 65, 127, 150, 151, 200, 1000}) {
                EXPECT_EQ(bits.contains(id), set.contains(id)) << "id " << id << ", highest " << highest << (set.complement ? ", complement" : "");
            }
        }
    }
}

}  // namespace
}  // namespace viewer
