#include "thumbnails/thumbnail_cache.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace viewer {

namespace {

constexpr const char* kSchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS thumbnail(
    path BLOB PRIMARY KEY,
    size INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    picture BLOB);
)sql";

constexpr const char* kCannotOpenMessage = "サムネイルの保存ファイルを開けません";

// A thread that finds another one writing waits this long; thumbnails are
// small and written one at a time.
constexpr int kCacheBusyTimeoutMs = 5'000;
// The name a new cache is made at before it is renamed into place.
constexpr const char* kMakingSuffix = ".making";

SqliteDb openConnection(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) throwSqliteError(db.get(), kCannotOpenMessage);
    sqlite3_busy_timeout(db.get(), kCacheBusyTimeoutMs);
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

std::optional<std::int64_t> applicationId(const std::string& path) {
    try {
        SqliteDb db = openConnection(path, SQLITE_OPEN_READONLY);
        Statement read(db.get(), "PRAGMA application_id");
        if (!read.step()) return std::nullopt;
        return read.integer(0);
    } catch (const std::runtime_error&) {
        return std::nullopt;  // not a database SQLite can read
    }
}

bool isDamage(sqlite3* db) {
    if (!db) return false;
    const int code = sqlite3_errcode(db) & 0xFF;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Damage is told by SQLite's error code, which a rollback would clear.
struct CacheDamaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The id and the table in one transaction, before the file turns to WAL: a
// run killed while making it leaves an empty file or a whole cache.
void makeSchema(sqlite3* db) {
    WriteTransaction setup(db);
    try {
        execute(db, ("PRAGMA application_id=" + std::to_string(kThumbnailCacheApplicationId)).c_str());
        execute(db, kSchemaSql);
        setup.commit();
    } catch (const std::runtime_error& e) {
        if (isDamage(db)) throw CacheDamaged(e.what());
        throw;
    }
}

void removeCacheFiles(const std::string& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(std::filesystem::u8path(path + suffix), ignored);
}

// A new cache is made whole under a name of its own and then renamed into
// place. Made at its own name, a run killed inside the first commit leaves
// a file with a hot journal beside it, which a read-only look cannot roll
// back and so takes for someone else's file for good; a rename leaves either
// no cache or a whole one. What a killed making left at the other name is
// removed by the next.
void makeCacheFile(const std::string& path) {
    const std::string making = path + kMakingSuffix;
    removeCacheFiles(making);
    {
        SqliteDb db = openConnection(making, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        makeSchema(db.get());
        execute(db.get(), "PRAGMA journal_mode=WAL");
    }  // closed: the WAL is checkpointed into the file and removed
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(making), std::filesystem::u8path(path), error);
    if (error) removeCacheFiles(making);  // the open at `path` then says why
}

// Left in `db` when it fails, so that the caller can ask SQLite why.
void openFileCache(SqliteDb& db, const std::string& path) {
    std::error_code error;
    const auto file = std::filesystem::u8path(path);
    if (!std::filesystem::exists(file, error) || std::filesystem::file_size(file, error) == 0) makeCacheFile(path);
    db = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    makeSchema(db.get());
    execute(db.get(), "PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL loses no committed transaction when the process is
    // killed; a thumbnail lost to a power cut is made again.
    execute(db.get(), "PRAGMA synchronous=NORMAL");
    // A statement that meets a damaged page now rather than at the first use.
    Statement(db.get(), "SELECT count(*) FROM thumbnail WHERE rowid = 1").step();
}

SqliteDb openMemoryCache() {
    SqliteDb db = openConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    makeSchema(db.get());
    return db;
}

void tell(ThumbnailCache& cache, const std::string& text) {
    if (cache.notice) cache.notice(text);
}

void useMemory(ThumbnailCache& cache, const char* notice) {
    cache.db = openMemoryCache();
    cache.inMemory = true;
    tell(cache, notice + cache.path);
}

// Removes a damaged file of ours and makes it anew, or falls back to memory.
void remake(ThumbnailCache& cache) {
    cache.db.reset();
    removeCacheFiles(cache.path);
    tell(cache, kDamagedCacheNotice);
    try {
        openFileCache(cache.db, cache.path);
    } catch (const std::runtime_error&) {
        cache.db.reset();
        useMemory(cache, kUnwritableCacheNotice);
    }
}

// Opens the file of ours, or makes it; a damaged one is made anew once.
void openOrMake(ThumbnailCache& cache) {
    try {
        openFileCache(cache.db, cache.path);
        return;
    } catch (const CacheDamaged&) {
    } catch (const std::runtime_error&) {
        if (!isDamage(cache.db.get())) {
            cache.db.reset();
            useMemory(cache, kUnwritableCacheNotice);
            return;
        }
    }
    remake(cache);
}

// Runs `body` on the cache; SQLite finding our file damaged removes it, makes
// it anew and runs `body` once more.
template <typename Body>
auto guarded(ThumbnailCache& cache, Body body) {
    std::lock_guard lock(cache.mutex);
    try {
        return body(cache.db.get());
    } catch (const std::runtime_error&) {
        if (cache.inMemory || !isDamage(cache.db.get())) throw;
    }
    remake(cache);
    return body(cache.db.get());
}

}  // namespace

std::unique_ptr<ThumbnailCache> openThumbnailCache(const std::string& path, CacheNotice notice) {
    auto cache = std::make_unique<ThumbnailCache>();
    cache->path = path;
    cache->notice = std::move(notice);
    std::error_code error;
    const auto file = std::filesystem::u8path(path);
    const bool present = std::filesystem::exists(file, error);
    // An empty file is an empty database to SQLite, and what a run killed
    // while it made the cache leaves: it holds nobody's data.
    const bool empty = present && std::filesystem::is_regular_file(file, error) && std::filesystem::file_size(file, error) == 0;
    if (present && !empty && applicationId(path) != kThumbnailCacheApplicationId) {
        useMemory(*cache, kForeignCacheNotice);
        return cache;
    }
    openOrMake(*cache);
    return cache;
}

CachedThumbnail findThumbnail(ThumbnailCache& cache, const ThumbnailKey& key) {
    return guarded(cache, [&](sqlite3* db) {
        Statement read(db, "SELECT picture FROM thumbnail WHERE path = ?1 AND size = ?2 AND mtime = ?3");
        read.bindBlob(1, key.path).bind(2, key.size).bind(3, key.mtime);
        CachedThumbnail found;
        if (!read.step()) return found;
        found.kind = read.isNull(0) ? CachedKind::Undecodable : CachedKind::Picture;
        if (found.kind == CachedKind::Picture) found.webp = std::string(read.blob(0));
        return found;
    });
}

void storeThumbnail(ThumbnailCache& cache, const ThumbnailKey& key, std::optional<std::string_view> webp) {
    guarded(cache, [&](sqlite3* db) {
        Statement write(db, "INSERT OR REPLACE INTO thumbnail(path, size, mtime, picture) VALUES(?1, ?2, ?3, ?4)");
        write.bindBlob(1, key.path).bind(2, key.size).bind(3, key.mtime);
        if (webp) write.bindBlob(4, *webp);
        write.run();
        return 0;
    });
}

std::size_t pruneThumbnails(ThumbnailCache& cache, const std::string& indexPath) {
    return guarded(cache, [&](sqlite3* db) {
        Statement(db, "ATTACH DATABASE ?1 AS idx").bindText(1, indexPath).run();
        std::size_t dropped = 0;
        try {
            execute(db, "DELETE FROM thumbnail WHERE NOT EXISTS (SELECT 1 FROM idx.image i WHERE i.path = thumbnail.path"
                        " AND i.size = thumbnail.size AND i.mtime = thumbnail.mtime)");
            dropped = static_cast<std::size_t>(sqlite3_changes(db));
        } catch (const std::runtime_error&) {
            execute(db, "DETACH DATABASE idx");
            throw;
        }
        execute(db, "DETACH DATABASE idx");
        return dropped;
    });
}

}  // namespace viewer
