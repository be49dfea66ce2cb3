// The thumbnail cache beside an index: one SQLite file in WAL mode marked
// with an application_id of its own, one row per stored image path holding
// the size and modification time the index stored with it and the thumbnail
// as WebP (none for an image that cannot be decoded, so it is not decoded
// again until its file changes). Safe to use from several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "archive/sqlite_db.h"

namespace viewer {

// "TwTh": files with another id (or none) are someone else's.
inline constexpr std::int32_t kThumbnailCacheApplicationId = 0x54775468;

inline constexpr char kForeignCacheNotice[] = "サムネイルの保存先に別のファイルがあるため、サムネイルを保存しません: ";
inline constexpr char kDamagedCacheNotice[] = "サムネイルの保存ファイルが壊れていたので作り直しました。";
inline constexpr char kUnwritableCacheNotice[] =
    "サムネイルを保存できないため、このウィンドウを閉じるまでの間だけ覚えておきます: ";

// The stored image a thumbnail belongs to, as the index keeps it.
struct ThumbnailKey {
    std::string path;  // WTF-8
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

enum class CachedKind { Missing, Picture, Undecodable };
struct CachedThumbnail {
    CachedKind kind = CachedKind::Missing;
    std::string webp;
};

using CacheNotice = std::function<void(const std::string& utf8)>;

struct ThumbnailCache {
    std::string path;    // the file, even when it is not used
    bool inMemory = false;  // someone else's file, or a folder that cannot be written
    SqliteDb db;
    CacheNotice notice;  // told each of the notices above at most once
    std::mutex mutex;
};

// Opens the cache at `path` or makes it. Never fails: a file that is not a
// cache of ours is left as it is, and like a folder that cannot be written
// gives a cache in memory; a cache of ours that SQLite finds damaged, now or
// later, is removed with its -wal and -shm files and made anew.
std::unique_ptr<ThumbnailCache> openThumbnailCache(const std::string& path, CacheNotice notice);

CachedThumbnail findThumbnail(ThumbnailCache& cache, const ThumbnailKey& key);
// Replaces what is stored for the path; no picture marks it undecodable.
void storeThumbnail(ThumbnailCache& cache, const ThumbnailKey& key, std::optional<std::string_view> webp);
// Drops the thumbnails whose path, size and time the index at `indexPath` no
// longer stores; returns how many. Raises std::runtime_error with SQLite's
// message when the index cannot be read.
std::size_t pruneThumbnails(ThumbnailCache& cache, const std::string& indexPath);

}  // namespace viewer
