// The cache file beside the index: its name, what it keeps and under which
// key, files that are not ours, damage, a folder that cannot be written and
// the thumbnails of images the index dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/archive_db.h"
#include "testing/test_support.h"
#include "thumbnails/thumbnail_cache.h"
#include "thumbnails/thumbnail_cache_path.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that no byte is changed on the way. A file that cannot be opened reads as an
// empty string.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are written out before the next line opens the file.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Collects what a cache says through its notice callback. The callback holds a pointer to this
// object, so the object must stay in place for as long as a cache may call it.
struct Notices {
    std::vector<std::string> said;
    CacheNotice sink() {
        return [this](const std::string& text) { said.push_back(text); };
    }
};

TEST(ThumbnailCachePath, GoesBeforeTheLastExtensionOfTheFileName) {
    // Only the file name is searched for an extension: the dot in a.b belongs to a folder, and a
    // leading dot as in .archive starts the name and is no extension. Backslashes separate folders
    // as slashes do.
    const struct {
        const char* index;
        const char* cache;
    } cases[] = {
        {"archive.sqlite", "archive-thumbnails.sqlite"},
        {"x.db", "x-thumbnails.db"},
        {"idx", "idx-thumbnails"},
        {"C:\\Users\\me\\Tarnwick\\archive.sqlite", "C:\\Users\\me\\Tarnwick\\archive-thumbnails.sqlite"},
        {"/home/me/a.b/idx", "/home/me/a.b/idx-thumbnails"},
        {"C:\\a.b\\idx", "C:\\a.b\\idx-thumbnails"},
        {"/data/my.archive.db", "/data/my.archive-thumbnails.db"},
        {"/data/.archive", "/data/.archive-thumbnails"},
    };
    for (const auto& c : cases) EXPECT_EQ(thumbnailCachePath(c.index), c.cache) << c.index;
}

// Gives each test its own folder and notice list. The caches are locals of the test bodies, so
// they close before the list they report to and the folder they live in go away.
class ThumbnailCacheTest : public ::testing::Test {
protected:
    std::string cachePath() const { return (dir_.path() / "archive-thumbnails.sqlite").string(); }
    test::TempDir dir_;
    Notices notices_;
};

TEST_F(ThumbnailCacheTest, KeepsAPictureUnderThePathSizeAndTimeAndAcrossOpenings) {
    const ThumbnailKey key{"/pics/a.png", 1234, 5678};
    {
        auto cache = openThumbnailCache(cachePath(), notices_.sink());
        EXPECT_FALSE(cache->inMemory);
        EXPECT_EQ(findThumbnail(*cache, key).kind, CachedKind::Missing);
        storeThumbnail(*cache, key, std::string_view("RIFFpicture"));
        // No picture means the image could not be decoded. That is stored as well, so a later
        // lookup answers Undecodable and not Missing.
        storeThumbnail(*cache, {"/pics/broken.png", 1, 2}, std::nullopt);
    }
    // The first cache closed with its scope, so these answers come from the file and not from
    // memory.
    auto cache = openThumbnailCache(cachePath(), notices_.sink());
    const CachedThumbnail found = findThumbnail(*cache, key);
    EXPECT_EQ(found.kind, CachedKind::Picture);
    EXPECT_EQ(found.webp, "RIFFpicture");
    EXPECT_EQ(findThumbnail(*cache, {"/pics/broken.png", 1, 2}).kind, CachedKind::Undecodable);
    // A changed file (another size or time) is not shown from the old picture.
    EXPECT_EQ(findThumbnail(*cache, {"/pics/a.png", 1235, 5678}).kind, CachedKind::Missing);
    EXPECT_EQ(findThumbnail(*cache, {"/pics/a.png", 1234, 5679}).kind, CachedKind::Missing);
    // Its new thumbnail takes the old one's place.
    storeThumbnail(*cache, {"/pics/a.png", 99, 100}, std::string_view("new"));
    // A path has one thumbnail at a time: storing it under a new size and time removed the entry
    // under the old ones.
    EXPECT_EQ(findThumbnail(*cache, key).kind, CachedKind::Missing);
    EXPECT_EQ(findThumbnail(*cache, {"/pics/a.png", 99, 100}).webp, "new");
    EXPECT_TRUE(notices_.said.empty());

    // WAL mode and the cache's own application_id.
    SqliteDb db;
    sqlite3* raw = nullptr;
    // A second, read-only connection looks at the file itself, apart from the cache's own handle.
    ASSERT_EQ(sqlite3_open_v2(cachePath().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    db.reset(raw);
    Statement id(db.get(), "PRAGMA application_id");
    ASSERT_TRUE(id.step());
    EXPECT_EQ(id.integer(0), kThumbnailCacheApplicationId);
    // Bytes 18 and 19 of an SQLite header are the write and read format versions, and 2 in both
    // means WAL. The explicit length keeps the comparison to exactly these two bytes.
    EXPECT_EQ(fileBytes(cachePath()).substr(18, 2), std::string("\x02\x02", 2)) << "WAL in the header";
}

TEST_F(ThumbnailCacheTest, SomeoneElsesFileIsLeftAloneAndTheCacheLivesInMemory) {
    // Not a database at all, and another program's database.
    SqliteDb other;
    const fs::path otherDb = dir_.path() / "other.sqlite";
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(otherDb.string().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        other.reset(raw);
        execute(other.get(), "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine')");
        // Closes the database so that its file is complete before fileBytes copies it below.
        other.reset();
    }
    for (const std::string& bytes : {std::string("someone's notes, not a database\n"), fileBytes(otherDb)}) {
        writeFile(cachePath(), bytes);
        // A fresh list for each kind of file, so that exactly one notice can be expected per
        // opening.
        Notices notices;
        auto cache = openThumbnailCache(cachePath(), notices.sink());
        EXPECT_TRUE(cache->inMemory);
        storeThumbnail(*cache, {"/a.png", 1, 2}, std::string_view("pic"));
        EXPECT_EQ(findThumbnail(*cache, {"/a.png", 1, 2}).webp, "pic");
        ASSERT_EQ(notices.said.size(), 1u);
        EXPECT_EQ(notices.said[0], kForeignCacheNotice + cachePath());
        // Closed before the bytes are compared, so that a write made while closing would show too.
        cache.reset();
        EXPECT_EQ(fileBytes(cachePath()), bytes);
        EXPECT_FALSE(fs::exists(cachePath() + "-wal"));
    }
}

TEST_F(ThumbnailCacheTest, ADamagedCacheOfOursIsMadeAnewAndSaidOnce) {
    {
        auto cache = openThumbnailCache(cachePath(), notices_.sink());
        // About 100000 bytes of pictures make sure the file grows well past its first page.
        for (int i = 0; i < 50; ++i) storeThumbnail(*cache, {"/p" + std::to_string(i), 1, 2}, std::string(2000, 'x'));
    }
    // The header (and so the application_id) stays; the schema page and the
    // rest turn to noise.
    std::string bytes = fileBytes(cachePath());
    ASSERT_GT(bytes.size(), 4096u);
    // The SQLite header is the first 100 bytes and holds the application_id at offset 68, so the
    // file is still known as a cache of ours while nothing after the header can be read.
    for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    writeFile(cachePath(), bytes);
    auto cache = openThumbnailCache(cachePath(), notices_.sink());
    EXPECT_FALSE(cache->inMemory);
    ASSERT_EQ(notices_.said.size(), 1u);
    EXPECT_EQ(notices_.said[0], kDamagedCacheNotice);
    EXPECT_EQ(findThumbnail(*cache, {"/p1", 1, 2}).kind, CachedKind::Missing);
    storeThumbnail(*cache, {"/p1", 1, 2}, std::string_view("again"));
    cache.reset();
    // The handle above was closed first, so this opening reads the rebuilt file. It must be whole:
    // the notice count stays at one.
    EXPECT_EQ(findThumbnail(*openThumbnailCache(cachePath(), notices_.sink()), {"/p1", 1, 2}).webp, "again");
    EXPECT_EQ(notices_.said.size(), 1u);
}

TEST_F(ThumbnailCacheTest, DamageFoundWhileInUseIsMadeAnewToo) {
    auto cache = openThumbnailCache(cachePath(), notices_.sink());
    for (int i = 0; i < 200; ++i) storeThumbnail(*cache, {"/p" + std::to_string(i), 1, 2}, std::string(3000, 'y'));
    // Moves all pages into the main file and empties the WAL. Otherwise reads could be served from
    // the WAL and never meet the damage written below.
    execute(cache->db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    // Another program scribbles over the table's pages while the cache is open.
    std::string bytes = fileBytes(cachePath());
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
    {
        // Opened for reading and writing because output alone would cut the file to nothing.
        // Writing in place keeps it the same file the open connection uses.
        std::fstream out(cachePath(), std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    execute(cache->db.get(), "PRAGMA cache_size=0");  // nothing read before is trusted
    // The answers do not matter here; the lookups are made to run into the damage. However many of
    // the 200 do, it must be said once.
    for (int i = 0; i < 200; ++i) findThumbnail(*cache, {"/p" + std::to_string(i), 1, 2});
    ASSERT_EQ(notices_.said.size(), 1u);
    EXPECT_EQ(notices_.said[0], kDamagedCacheNotice);
    // The handle that met the damage stays usable, with no need for the caller to open the cache
    // again.
    storeThumbnail(*cache, {"/q", 1, 2}, std::string_view("fresh"));
    EXPECT_EQ(findThumbnail(*cache, {"/q", 1, 2}).webp, "fresh");
}

TEST_F(ThumbnailCacheTest, AFolderThatCannotBeWrittenGivesACacheInMemory) {
    // Root may write anywhere; a folder that is a file cannot be written by anyone.
    writeFile(dir_.path() / "plain-file", "x");
    const std::string path = (dir_.path() / "plain-file" / "archive-thumbnails.sqlite").string();
    auto cache = openThumbnailCache(path, notices_.sink());
    EXPECT_TRUE(cache->inMemory);
    storeThumbnail(*cache, {"/a", 1, 2}, std::string_view("kept"));
    EXPECT_EQ(findThumbnail(*cache, {"/a", 1, 2}).webp, "kept");
    ASSERT_EQ(notices_.said.size(), 1u);
    EXPECT_EQ(notices_.said[0], kUnwritableCacheNotice + path);
}

// SQLite takes an empty file for a new database, and it carries no application_id yet. It must not
// be mistaken for someone else's file, which would send the cache into memory with a notice.
TEST_F(ThumbnailCacheTest, AnEmptyFileLeftByAKilledRunBecomesTheCache) {
    writeFile(cachePath(), "");
    auto cache = openThumbnailCache(cachePath(), notices_.sink());
    EXPECT_FALSE(cache->inMemory);
    EXPECT_TRUE(notices_.said.empty());
}

TEST_F(ThumbnailCacheTest, ThumbnailsOfImagesTheIndexNoLongerStoresAreDropped) {
    const std::string indexPath = (dir_.path() / "archive.sqlite").string();
    {
        // The scope closes the index before pruning opens it by its path.
        ArchiveDb index = openArchiveForIndex(indexPath, nullptr);
        std::vector<PreparedImage> images(3);
        const char* paths[] = {"/keep.png", "/changed.png", "/gone.png"};
        for (int i = 0; i < 3; ++i) {
            images[i].path = paths[i];
            images[i].size = 10;
            images[i].mtime = 20;
        }
        WriteCounts counts;
        writeImages(index, images, {}, counts);
        // The changed file is stored again with its new time, the gone one forgotten.
        Statement(index.db.get(), "UPDATE image SET mtime = 21 WHERE path = ?1").bindBlob(1, "/changed.png").run();
        Statement(index.db.get(), "DELETE FROM image WHERE path = ?1").bindBlob(1, "/gone.png").run();
    }
    auto cache = openThumbnailCache(cachePath(), notices_.sink());
    // All three go in under size 10 and time 20, the values first written to the index, so only
    // the later changes to the index can make them differ.
    for (const char* path : {"/keep.png", "/changed.png", "/gone.png"}) storeThumbnail(*cache, {path, 10, 20}, std::string_view("p"));
    // Two are dropped: the changed image, whose time in the index is now 21 against 20 in the
    // cache, and the one with no row left.
    EXPECT_EQ(pruneThumbnails(*cache, indexPath), 2u);
    EXPECT_EQ(findThumbnail(*cache, {"/keep.png", 10, 20}).kind, CachedKind::Picture);
    EXPECT_EQ(findThumbnail(*cache, {"/changed.png", 10, 20}).kind, CachedKind::Missing);
    EXPECT_EQ(findThumbnail(*cache, {"/gone.png", 10, 20}).kind, CachedKind::Missing);
    // The index is attached only while it is compared.
    EXPECT_EQ(pruneThumbnails(*cache, indexPath), 0u);
}

}  // namespace
}  // namespace viewer
