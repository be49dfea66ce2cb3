// The archive window's search thread: a query's first page, its total and
// the rest come in that order; a search that a later query supersedes, or
// that closing stops, is stopped under way and delivers nothing more.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_db.h"
#include "archive/fts_texts.h"
#include "archive/stored_record.h"
#include "archive/wtf8.h"
#include "archive_ui/search_worker.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
using Kind = SearchResult::Kind;

// `count` records, each holding "common", every tenth "tenth" too.
void writeIndex(const std::string& db, int count) {
    ArchiveDb archive = openArchiveForIndex(db, nullptr);
    std::vector<PreparedImage> images;
    for (int i = 0; i < count; ++i) {
        SearchFields f;
        f.hasInfo = true;
        f.path = "/pics/img" + std::to_string(i) + ".png";
        f.prompt = std::string("common picture") + (i % 10 == 0 ? ", tenth" : "");
        PreparedImage image;
        image.path = f.path;
        image.size = 100;
        image.mtime = i;
        image.fields = encodeSearchFields(f);
        image.texts = packStoredTexts(std::nullopt, "");
        image.fts = ftsTextsOf(f);
        images.push_back(std::move(image));
    }
    WriteCounts counts;
    writeImages(archive, images, {}, counts);
}

// What the worker delivered, as the window would take it.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<SearchResult> results;

    void take(SearchResult&& r) {
        std::lock_guard lock(mutex);
        results.push_back(std::move(r));
        arrived.notify_all();
    }
    // Waits until a result of `kind` for `generation` is there.
    bool waitFor(std::uint64_t generation, Kind kind) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, 20s, [&] {
            for (const SearchResult& r : results) {
                if (r.generation == generation && r.kind == kind) return true;
            }
            return false;
        });
    }
    std::vector<Kind> kindsOf(std::uint64_t generation) {
        std::lock_guard lock(mutex);
        std::vector<Kind> kinds;
        for (const SearchResult& r : results) {
            if (r.generation == generation) kinds.push_back(r.kind);
        }
        return kinds;
    }
    SearchResult resultOf(std::uint64_t generation, Kind kind) {
        std::lock_guard lock(mutex);
        for (const SearchResult& r : results) {
            if (r.generation == generation && r.kind == kind) return r;
        }
        return {};
    }
};

class SearchWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = toWtf8((dir_.path() / "archive.sqlite").u16string());
        writeIndex(db_, 3000);
    }
    test::TempDir dir_;
    std::string db_;
    Inbox inbox_;
};

TEST_F(SearchWorkerTest, FirstPageThenTotalThenTheRest) {
    SearchWorker worker(db_, [&](SearchResult&& r) { inbox_.take(std::move(r)); });
    const std::uint64_t many = worker.search(parseQuery(u"common"));
    ASSERT_TRUE(inbox_.waitFor(many, Kind::All));
    EXPECT_EQ(inbox_.kindsOf(many), (std::vector<Kind>{Kind::FirstPage, Kind::Total, Kind::All}));
    const SearchResult first = inbox_.resultOf(many, Kind::FirstPage);
    ASSERT_EQ(first.hits.size(), kFirstSearchPage);
    EXPECT_EQ(first.hits[0].path, "/pics/img2999.png");  // newest first
    EXPECT_EQ(inbox_.resultOf(many, Kind::Total).total, 3000u);
    const SearchResult all = inbox_.resultOf(many, Kind::All);
    ASSERT_EQ(all.hits.size(), 3000u);
    EXPECT_EQ(all.hits[kFirstSearchPage].path, "/pics/img" + std::to_string(2999 - kFirstSearchPage) + ".png");

    // Fewer than a page: the page is the whole answer, and nothing more comes.
    const std::uint64_t few = worker.search(parseQuery(u"\"img12.png\" OR img1999"));
    ASSERT_TRUE(inbox_.waitFor(few, Kind::Total));
    EXPECT_EQ(inbox_.resultOf(few, Kind::Total).total, 2u);
    const std::uint64_t after = worker.search(parseQuery(u"nothing-holds-this"));  // once it is answered, nothing of `few` can still come
    ASSERT_TRUE(inbox_.waitFor(after, Kind::Total));
    EXPECT_EQ(inbox_.kindsOf(few), (std::vector<Kind>{Kind::FirstPage, Kind::Total}));
}

TEST_F(SearchWorkerTest, ASupersededSearchIsStoppedAndDeliversNothingMore) {
    SearchWorker worker(db_, [&](SearchResult&& r) { inbox_.take(std::move(r)); });
    std::uint64_t second = 0;
    const std::u16string later = u"tenth";
    // The next keystroke comes while the first query counts its results.
    worker.beforeStep = [&](Kind kind) {
        if (kind == Kind::Total && second == 0) second = worker.search(parseQuery(later));
    };
    const std::uint64_t first = worker.search(parseQuery(u"common"));
    ASSERT_TRUE(inbox_.waitFor(first + 1, Kind::All));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(inbox_.kindsOf(first), (std::vector<Kind>{Kind::FirstPage}));
    EXPECT_EQ(worker.interruptedSearches(), 1u);
    EXPECT_EQ(inbox_.kindsOf(second), (std::vector<Kind>{Kind::FirstPage, Kind::Total, Kind::All}));
    EXPECT_EQ(inbox_.resultOf(second, Kind::Total).total, 300u);
}

// The rest is held until closing has begun, so that closing comes while it
// is read however quickly it would be read.
TEST_F(SearchWorkerTest, ClosingStopsTheSearchUnderWay) {
    std::mutex mutex;
    std::condition_variable started;
    bool inRest = false;
    bool heldUntilClosing = false;
    std::optional<SearchWorker> worker;
    worker.emplace(db_, [&](SearchResult&& r) { inbox_.take(std::move(r)); });
    SearchWorker* const held = &*worker;  // still asked from its thread while it closes
    worker->beforeStep = [&, held](Kind kind) {
        if (kind != Kind::All) return;
        {
            std::lock_guard lock(mutex);
            inRest = true;
            started.notify_all();
        }
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!held->closing() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        heldUntilClosing = held->closing();
    };
    worker->search(parseQuery(u"common"));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(started.wait_for(lock, 20s, [&] { return inRest; }));
    }
    worker.reset();  // closed while the rest is read
    EXPECT_TRUE(heldUntilClosing);
    EXPECT_EQ(inbox_.kindsOf(1), (std::vector<Kind>{Kind::FirstPage, Kind::Total}));
}

TEST_F(SearchWorkerTest, AMissingIndexIsSaidSoAndADamagedOneFails) {
    Inbox inbox;
    {
        SearchWorker worker((dir_.path() / "none.sqlite").string(), [&](SearchResult&& r) { inbox.take(std::move(r)); });
        const std::uint64_t g = worker.search(parseQuery(u"common"));
        ASSERT_TRUE(inbox.waitFor(g, Kind::NoIndex));
    }
    std::ofstream(dir_.path() / "junk.sqlite", std::ios::binary) << std::string(8192, 'Z');
    SearchWorker worker((dir_.path() / "junk.sqlite").string(), [&](SearchResult&& r) { inbox.take(std::move(r)); });
    const std::uint64_t g = worker.search(parseQuery(u"common"));
    ASSERT_TRUE(inbox.waitFor(g, Kind::Failed));
    EXPECT_FALSE(inbox.resultOf(g, Kind::Failed).error.empty());
}

}  // namespace
}  // namespace viewer
