// Making thumbnails: area averaging, the WebP paths, the stored form, the
// decode budget, the cells held in memory and the workers with the cache.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <fstream>
#include <thread>

#include "archive/archive_db.h"
#include "archive/fts_texts.h"
#include "archive/search_fields.h"
#include "archive/stored_record.h"
#include "archive/wtf8.h"
#include "tests/imaging/image_fixtures.h"
#include "thumbnails/area_reduce.h"
#include "thumbnails/cell_lru.h"
#include "thumbnails/decode_budget.h"
#include "thumbnails/make_thumbnail.h"
#include "thumbnails/thumbnail_cache.h"
#include "thumbnails/thumbnail_codec.h"
#include "thumbnails/thumbnail_pool.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A lossless WebP whose left half is red and right half blue (B, G, R, A).
Bytes twoColourWebp(int width, int height) {
    // Four bytes a pixel. The cast comes before the multiplication so that the product is not
    // worked out in int.
    Bytes bgra(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
            // With an odd width the middle column is blue.
            const bool left = x < width / 2;
            p[0] = left ? 0 : 255;
            p[1] = 0;
            p[2] = left ? 255 : 0;
            p[3] = 255;
        }
    }
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessBGRA(bgra.data(), width, height, width * 4, &out);
    Bytes file(out, out + size);
    // The encoder allocated the output, so it must be given back with WebPFree, and only after the
    // bytes were copied.
    WebPFree(out);
    return file;
}

// Points at the four bytes B, G, R, A of one pixel. The coordinates are not checked, and the
// pointer is good only while the image keeps its pixels.
const std::uint8_t* pixelAt(const WebpImage& image, std::uint32_t x, std::uint32_t y) {
    return &image.pixels[(std::size_t{y} * image.width + x) * 4];
}

TEST(AreaReduce, EverySourcePixelCountsByTheAreaItCovers) {
    // A checkerboard halves to an even grey, where picking would give black or white.
    Bytes board(4 * 4 * 4);
    // Fills all four channels, alpha included. Each output pixel covers two pixels of 255 and two
    // of 0, so the average 127.5 must round up to 128. It also shows that colour is averaged
    // without regard to alpha, which would otherwise leave the result white.
    for (int i = 0; i < 16; ++i) std::fill_n(&board[i * 4], 4, ((i % 4) + (i / 4)) % 2 ? 255 : 0);
    const Bytes grey = reduceByAreaAverage(board, 4, 4, 2, 2);
    for (std::uint8_t v : grey) EXPECT_EQ(v, 128);

    // Three pixels into two: each output covers one and a half, the middle
    // one shared half and half.
    Bytes row;
    for (std::uint8_t v : {0, 90, 180}) row.insert(row.end(), {v, v, v, 255});
    const Bytes two = reduceByAreaAverage(row, 3, 1, 2, 1);
    // Left is (0 * 1 + 90 * 0.5) / 1.5 = 30 and right is (90 * 0.5 + 180 * 1) / 1.5 = 150.
    EXPECT_EQ(two, (Bytes{30, 30, 30, 255, 150, 150, 150, 255}));

    // Refused are enlarging (3 to 4), a buffer that does not fit the stated size (3 by 2 needs 24
    // bytes, row has 12) and an output without width.
    EXPECT_THROW(reduceByAreaAverage(row, 3, 1, 4, 1), std::invalid_argument);
    EXPECT_THROW(reduceByAreaAverage(row, 3, 2, 2, 1), std::invalid_argument);
    EXPECT_THROW(reduceByAreaAverage(row, 3, 1, 0, 1), std::invalid_argument);
}

TEST(MakeThumbnail, WebpIsScaledToTheLongSideAndKeepsItsPicture) {
    DecodeBudget budget;
    // The long side becomes 320 and the other follows: 1024 * 320 / 1536 = 213.3, so 213, and 400
    // * 320 / 1600 = 80. A picture already smaller, 200 by 100, is not enlarged.
    const struct {
        int width, height;
        std::uint32_t thumbWidth, thumbHeight;
    } cases[] = {{1024, 1536, 213, 320}, {1600, 400, 320, 80}, {200, 100, 200, 100}};
    for (const auto& c : cases) {
        const WebpImage made = makeThumbnail(twoColourWebp(c.width, c.height), budget);
        EXPECT_EQ(made.width, c.thumbWidth) << c.width;
        EXPECT_EQ(made.height, c.thumbHeight) << c.width;
        // Red on the left, blue on the right, through the stored form too.
        const std::string webp = encodeThumbnail(made);
        // The span only looks at the string's bytes, so webp must live until the decoding is done.
        const WebpImage stored = decodeThumbnail(std::span(reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()));
        ASSERT_EQ(stored.width, made.width);
        for (const WebpImage* image : {&made, &stored}) {
            // Samples at a quarter and three quarters of the width stay clear of the seam, where
            // averaging mixes the colours. The loose limits leave room for what scaling and
            // encoding change.
            const std::uint8_t* left = pixelAt(*image, image->width / 4, image->height / 2);
            const std::uint8_t* right = pixelAt(*image, image->width * 3 / 4, image->height / 2);
            EXPECT_GT(left[2], 200);
            EXPECT_LT(left[0], 60);
            EXPECT_GT(right[0], 200);
            EXPECT_LT(right[2], 60);
        }
    }
    EXPECT_EQ(budget.peak(), 0u) << "a still WebP is never held at full size";
}

TEST(MakeThumbnail, AnAnimationGivesItsFirstFrame) {
    DecodeBudget budget;
    // Both frames cover the whole canvas in different colours, so the pixel in the middle tells
    // which of them was taken.
    const Bytes anim = test::animatedWebp(
        640, 480, {{0, 0, 640, 480, {255, 0, 200, 0}, 100, {}}, {0, 0, 640, 480, {255, 0, 0, 200}, 100, {}}}, false);
    const WebpImage made = makeThumbnail(anim, budget);
    EXPECT_EQ(made.width, 320u);
    EXPECT_EQ(made.height, 240u);
    const std::uint8_t* p = pixelAt(made, 160, 120);
    EXPECT_GT(p[1], 150) << "green: the first frame";
    EXPECT_LT(p[0], 50);
    EXPECT_EQ(budget.peak(), 640u * 480 * 4) << "the canvas is leased";
    // The lease is back by the time makeThumbnail returns; a leak here would shrink the room for
    // later decodes.
    EXPECT_EQ(budget.inFlight(), 0u);
}

TEST(MakeThumbnail, WhatCannotBeDecodedIsAnError) {
    DecodeBudget budget;
    const Bytes cases[] = {fixtures::bytesOf("RIFF\x10\0\0\0WEBPVP8 garbage"), fixtures::bytesOf("not an image"), Bytes{}};
    // Damaged, foreign and empty input all end in the same kind of exception, so a caller needs
    // one handler.
    for (const Bytes& bytes : cases) EXPECT_THROW(makeThumbnail(bytes, budget), std::runtime_error);
}

TEST(DecodeBudget, ADecodeWaitsForRoomAndOneLargerThanTheBudgetRunsAlone) {
    DecodeBudget budget(100);
    auto first = budget.acquire(60);
    // 60 + 40 fills the budget of 100 exactly, which is still allowed. The lease stays inside the
    // future, and so in flight, until get() is called below.
    auto fits = std::async(std::launch::async, [&] { return budget.acquire(40); });
    EXPECT_EQ(fits.wait_for(5s), std::future_status::ready);
    auto waits = std::async(std::launch::async, [&] { return budget.acquire(10); });
    auto alone = std::async(std::launch::async, [&] { return budget.acquire(500); });
    // Short waits are enough to see that a request is blocked; the five seconds above are only an
    // upper bound for one that should pass at once.
    EXPECT_EQ(waits.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(alone.wait_for(10ms), std::future_status::timeout);
    // Leaves 40 in flight. The request for 10 now fits, while the one for 500 must go on waiting
    // until nothing else is held.
    first.release();
    DecodeBudget::Lease small = waits.get();
    EXPECT_EQ(alone.wait_for(20ms), std::future_status::timeout) << "not beside others";
    fits.get().release();
    small.release();
    // Both other leases are back, so the request larger than the whole budget is let through
    // instead of waiting forever.
    DecodeBudget::Lease large = alone.get();
    EXPECT_EQ(budget.inFlight(), 500u);
    large.release();
    EXPECT_EQ(budget.inFlight(), 0u);
}

TEST(CellLru, TheCellShownLeastRecentlyLeavesFirst) {
    // Room for three cells of 100 bytes. The last argument of put is the size to count, given by
    // the caller and not measured from the value.
    CellLru<int> cells(300);
    cells.put({1, 0}, 10, 100);
    cells.put({2, 0}, 20, 100);
    cells.put({3, 0}, 30, 100);
    ASSERT_NE(cells.find({1, 0}), nullptr);  // 1 shown again: 2 is now the oldest
    // A fourth cell would make 400 bytes, so one has to leave to come back to 300.
    cells.put({4, 0}, 40, 100);
    EXPECT_EQ(cells.find({2, 0}), nullptr);
    EXPECT_EQ(*cells.find({1, 0}), 10);
    EXPECT_EQ(cells.bytes(), 300u);
    // Another time is another cell; replacing keeps the count of bytes right.
    EXPECT_EQ(cells.find({1, 5}), nullptr);
    cells.put({1, 0}, 11, 50);
    // 300 - 100 + 50: the replaced cell's old size is taken off before the new one is added.
    EXPECT_EQ(cells.bytes(), 250u);
    EXPECT_EQ(*cells.find({1, 0}), 11);
    // One cell larger than the budget is still held, alone.
    cells.put({9, 0}, 90, 1000);
    // All the others had to leave, and still the 1000 bytes exceed the 300. The newest cell is
    // never dropped to meet the budget.
    EXPECT_EQ(cells.size(), 1u);
    EXPECT_EQ(*cells.find({9, 0}), 90);
}

// Provides an index, image files and a cache file in one folder. store writes files and index and
// returns the matching jobs; run puts them through a new pool. Calling run twice acts like two
// openings of the program, since only the files carry over.
class ThumbnailPoolTest : public ::testing::Test {
protected:
    std::string indexPath() const { return (dir_.path() / "archive.sqlite").string(); }

    // Writes the files and stores them in the index as the indexer would.
    std::vector<ThumbnailJob> store(const std::vector<std::pair<std::string, Bytes>>& files, std::int64_t mtime = 1) {
        // Closes when store returns, so the pool opens an index that is completely written.
        ArchiveDb index = openArchiveForIndex(indexPath(), nullptr);
        std::vector<PreparedImage> images;
        for (const auto& [name, bytes] : files) {
            const fs::path path = dir_.path() / name;
            // The temporary stream closes at the end of the statement, so the file is whole before
            // any worker reads it.
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            PreparedImage image;
            image.path = toWtf8(path.u16string());
            // Size and time recorded here must agree with the job and the file, because a cached
            // thumbnail is found by path, size and time.
            image.size = static_cast<std::int64_t>(bytes.size());
            image.mtime = mtime;
            SearchFields fields;
            fields.path = image.path;
            image.fields = encodeSearchFields(fields);
            image.texts = packStoredTexts(std::nullopt, "");
            image.fts = ftsTextsOf(fields);
            images.push_back(image);
        }
        WriteCounts counts;
        writeImages(index, images, {}, counts);
        std::vector<ThumbnailJob> jobs;
        // The id is known only after writeImages has stored the row, so the jobs are built in a
        // second pass. The result of storedAt is used unchecked, which relies on each image having
        // just been written.
        for (const PreparedImage& image : images) jobs.push_back({storedAt(index, image.path)->id, mtime, image.path, 160});
        return jobs;
    }

    // Runs the jobs on a fresh pool over the cache file and waits for every cell.
    std::map<std::string, std::optional<WebpImage>> run(const std::vector<ThumbnailJob>& jobs, unsigned threads = 4) {
        // These three are declared outside the pool's scope because the pool's callback uses them
        // until the pool is gone.
        std::mutex mutex;
        std::condition_variable done;
        std::map<std::string, std::optional<WebpImage>> cells;
        {
            ThumbnailPool pool({indexPath(), openThumbnailCache((dir_.path() / "archive-thumbnails.sqlite").string(), nullptr),
                                threads, nullptr, [&](std::unique_ptr<MadeThumbnail> made) {
                                    // Deliveries may come while the test is waiting or from
                                    // several workers at once, so the map is touched only under
                                    // the mutex.
                                    std::lock_guard lock(mutex);
                                    // An empty picture is stored too, so an undecodable image
                                    // counts as delivered. Cells are keyed by path: two jobs with
                                    // the same path would fill one entry and the wait below would
                                    // run out.
                                    cells[made->job.path] = std::move(made->picture);
                                    done.notify_all();
                                }});
            pool.want(jobs);
            // Declared after the pool, so it is unlocked before the pool is destroyed. The other
            // way round, a worker waiting for the mutex in its callback could hold up the pool's
            // end.
            std::unique_lock lock(mutex);
            // The condition is tested before the first wait, so cells delivered earlier are not
            // missed. The time limit turns a lost delivery into a failure instead of a hang.
            EXPECT_TRUE(done.wait_for(lock, 30s, [&] { return cells.size() == jobs.size(); }));
        }
        return cells;
    }

    test::TempDir dir_;
};

TEST_F(ThumbnailPoolTest, ASecondOpeningDecodesNoImageAndAChangedFileGetsANewThumbnail) {
    const std::vector<ThumbnailJob> jobs =
        store({{"wide.webp", twoColourWebp(800, 400)}, {"tall.webp", twoColourWebp(300, 900)}, {"broken.png", fixtures::bytesOf("no")}});
    // The count runs on across tests in the same process, so only differences from this point mean
    // anything.
    const std::uint64_t before = thumbnailDecodes();
    auto cells = run(jobs);
    // The broken file counts as well: a decode that fails is still an attempt.
    EXPECT_EQ(thumbnailDecodes() - before, 3u);
    ASSERT_TRUE(cells[jobs[0].path]);
    // 800 by 400 fitted into a cell of 160 gives 160 by 80.
    EXPECT_EQ(cells[jobs[0].path]->width, 160u) << "fitted to the cell";
    EXPECT_EQ(cells[jobs[0].path]->height, 80u);
    ASSERT_TRUE(cells[jobs[1].path]);
    EXPECT_EQ(cells[jobs[1].path]->height, 160u);
    EXPECT_FALSE(cells[jobs[2].path]) << "cannot be shown";

    // Again: every cell from the cache, the undecodable one included.
    cells = run(jobs);
    EXPECT_EQ(thumbnailDecodes() - before, 3u);
    EXPECT_TRUE(cells[jobs[0].path]);
    EXPECT_FALSE(cells[jobs[2].path]);

    // The wide picture is replaced by a blue one; the index stores it anew.
    Bytes blue = test::solidWebp(500, 500, {255, 0, 0, 255}, false);
    // Stored under time 2 where the cached thumbnail has time 1, so the old picture no longer
    // matches.
    const std::vector<ThumbnailJob> changed = store({{"wide.webp", blue}}, 2);
    cells = run(changed);
    // One decode more, for the changed file alone. The path is the same as before, so jobs[0].path
    // still finds the new cell.
    EXPECT_EQ(thumbnailDecodes() - before, 4u);
    ASSERT_TRUE(cells[jobs[0].path]);
    EXPECT_EQ(cells[jobs[0].path]->width, 160u);
    EXPECT_EQ(cells[jobs[0].path]->height, 160u);
    EXPECT_GT(pixelAt(*cells[jobs[0].path], 80, 80)[0], 200);
}

TEST_F(ThumbnailPoolTest, ADamagedIndexStillShowsTheCachedPictures) {
    // Stored with the files' own time, as the indexer stores it.
    constexpr std::int64_t kMtime = 1'000'000'000;
    const std::vector<ThumbnailJob> jobs =
        store({{"wide.webp", twoColourWebp(800, 400)}, {"tall.webp", twoColourWebp(300, 900)}}, kMtime);
    for (const ThumbnailJob& job : jobs) {
        // Gives the files on disk the time stored in the index. A file freshly written would carry
        // the present time, and a lookup by the file's own time would then miss the cached
        // picture.
        fs::last_write_time(fs::u8path(job.path),
                            std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(kMtime))));
    }
    const std::uint64_t before = thumbnailDecodes();
    run(jobs);
    // Makes sure that both pictures were really made and cached before the index is damaged;
    // without that the count further down would prove nothing.
    ASSERT_EQ(thumbnailDecodes() - before, 2u);
    // Pages past the first overwritten, as a disk error leaves them: the
    // index no longer opens, the files and the cache are whole.
    {
        // Opened for reading and writing so that the file keeps its length and first page, and
        // only the 12288 bytes from offset 4096 on are overwritten.
        std::fstream file(indexPath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        const std::string junk(3 * 4096, '\xFF');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    auto cells = run(jobs);
    EXPECT_EQ(thumbnailDecodes() - before, 2u) << "made again instead of taken from the cache";
    ASSERT_TRUE(cells[jobs[0].path]) << "shown as undecodable";
    EXPECT_EQ(cells[jobs[0].path]->width, 160u);
    EXPECT_TRUE(cells[jobs[1].path]);
}

TEST_F(ThumbnailPoolTest, StoppingWhileThumbnailsAreMadeEndsQuicklyAndDeliversNothingAfter) {
    std::vector<std::pair<std::string, Bytes>> files;
    // Sixty large pictures are enough work that the stop below comes while many are still waiting.
    const Bytes large = twoColourWebp(1200, 1800);
    for (int i = 0; i < 60; ++i) files.push_back({"p" + std::to_string(i) + ".webp", large});
    const std::vector<ThumbnailJob> jobs = store(files);
    // The callback runs on the workers while this thread reads the values, hence atomics. They are
    // declared before the pool so that they outlive it.
    std::atomic<int> delivered{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> lateDelivery{false};
    auto pool = std::make_unique<ThumbnailPool>(ThumbnailPoolSetup{
        indexPath(), openThumbnailCache((dir_.path() / "archive-thumbnails.sqlite").string(), nullptr), 4, nullptr,
        [&](std::unique_ptr<MadeThumbnail>) {
            // stopped is set only after stop() has returned, so a delivery made while stopping is
            // allowed and only one after it counts as late.
            if (stopped) lateDelivery = true;
            ++delivered;
        }});
    // The loop that follows waits for two deliveries, so the stop meets workers in the middle of
    // their work and not an idle pool.
    pool->want(jobs);
    while (delivered < 2) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    pool->stop();
    stopped = true;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // Some jobs were never delivered, which shows that stopping gives up the queue and does not
    // quickly work through it.
    EXPECT_LT(delivered, 60);
    // The flag is read only after the pool is destroyed, so that a delivery from the destructor
    // would be caught too.
    pool.reset();
    EXPECT_FALSE(lateDelivery);
    // The cache it wrote opens and holds what was made.
    auto cache = openThumbnailCache((dir_.path() / "archive-thumbnails.sqlite").string(), nullptr);
    // A cache left damaged or locked by the stop would not open as a file and would fall back to
    // memory.
    EXPECT_FALSE(cache->inMemory);
}

}  // namespace
}  // namespace viewer
