#include "thumbnails/thumbnail_pool.h"

#include <algorithm>

#include "archive/archive_db.h"
#include "archive/folder_walk.h"
#include "archive/wtf8.h"
#include "core/file_messages.h"
#include "core/file_reader.h"
#include "thumbnails/area_reduce.h"
#include "thumbnails/make_thumbnail.h"
#include "thumbnails/thumbnail_codec.h"

namespace viewer {

// A worker's own connection to the index, opened at its first job.
struct WorkerIndex {
    std::optional<ArchiveDb> db;
    bool missing = false;
};

namespace {

ArchiveDb* openedIndex(WorkerIndex& index, const std::string& indexPath) {
    if (index.missing) return nullptr;
    try {
        if (!index.db) index.db = openArchiveForSearch(indexPath);
        return &*index.db;
    } catch (const ArchiveMissing&) {
        index.missing = true;
    } catch (const std::runtime_error&) {
        // Opened again for the next job.
    }
    return nullptr;
}

// The size and time that key the image's thumbnail: as the index stores
// them; nothing when the index no longer holds the image. An index that
// cannot be read (damaged, gone, replaced) does not hide the pictures: the
// file's own size and time are what the index stored of it while it was
// whole, and a file changed since gets a new thumbnail as it should.
std::optional<FileStamp> stampOf(WorkerIndex& index, const std::string& indexPath, const std::string& path) {
    if (ArchiveDb* db = openedIndex(index, indexPath)) {
        try {
            const std::optional<StoredStamp> stored = storedAt(*db, path);
            if (!stored) return std::nullopt;
            return FileStamp{stored->size, stored->mtime};
        } catch (const std::runtime_error&) {
            index.db.reset();  // opened again for the next job
        }
    }
    return fileStamp(path);
}

}  // namespace

ThumbnailPool::ThumbnailPool(ThumbnailPoolSetup setup) : setup_(std::move(setup)) {
    const unsigned threads = std::clamp(setup_.threads, 1u, kMaxThumbnailWorkers);
    for (unsigned i = 0; i < threads; ++i) {
        workers_.emplace_back([this] {
            if (setup_.onWorkerThread) setup_.onWorkerThread([this] { work(); });
            else work();
        });
    }
}

void ThumbnailPool::want(std::vector<ThumbnailJob> jobs) {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        for (ThumbnailJob& job : jobs) {
            const auto making = inFlight_.find(job.id);
            if (making == inFlight_.end() || making->second != job.cellPixels) queue_.push_back(std::move(job));
        }
    }
    wanted_.notify_all();
}

void ThumbnailPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wanted_.notify_all();
    {
        // A delivery under way ends before stop() returns; none starts after.
        std::lock_guard lock(deliverMutex_);
        stopped_ = true;
    }
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    workers_.clear();
}

void ThumbnailPool::work() {
    WorkerIndex index;
    // The index is opened before the first cell is wanted: while the window
    // that started the pool makes its first search and paint.
    openedIndex(index, setup_.indexPath);
    for (;;) {
        ThumbnailJob job;
        {
            // The first wanted cell whose image no other worker is making:
            // one image is never made twice at once, and the second making
            // (another size) finds the thumbnail the first one stored.
            std::unique_lock lock(mutex_);
            std::deque<ThumbnailJob>::iterator next;
            wanted_.wait(lock, [&] {
                if (stopping_) return true;
                next = std::find_if(queue_.begin(), queue_.end(), [&](const ThumbnailJob& j) { return !inFlight_.contains(j.id); });
                return next != queue_.end();
            });
            if (stopping_) return;
            job = std::move(*next);
            queue_.erase(next);
            inFlight_.emplace(job.id, job.cellPixels);
        }
        if (setup_.beforeJob) setup_.beforeJob();
        make(job, index);
        {
            std::lock_guard lock(mutex_);
            inFlight_.erase(job.id);
        }
        wanted_.notify_all();  // a cell of that image may be waiting
    }
}

void ThumbnailPool::make(const ThumbnailJob& job, WorkerIndex& index) {
    auto made = std::make_unique<MadeThumbnail>();
    made->job = job;
    const std::optional<FileStamp> stamp = stampOf(index, setup_.indexPath, job.path);
    if (stamp) {
        const ThumbnailKey key{job.path, stamp->size, stamp->mtime};
        CachedThumbnail cached;
        try {
            cached = findThumbnail(*setup_.cache, key);
        } catch (const std::runtime_error&) {
            // Read as if nothing were stored: the picture is made again.
        }
        try {
            if (cached.kind == CachedKind::Picture) {
                made->picture = fitByAreaAverage(
                    decodeThumbnail(std::span(reinterpret_cast<const std::uint8_t*>(cached.webp.data()), cached.webp.size())),
                    job.cellPixels);
            } else if (cached.kind == CachedKind::Missing) {
                // A file gone, locked or over the size limit is not remembered:
                // it is tried again when it is shown again.
                const std::vector<std::uint8_t> bytes = readFileBytes(fromWtf8(job.path), kMaxImageFileBytes);
                std::optional<std::string> webp;
                try {
                    WebpImage thumbnail = makeThumbnail(bytes, budget_);
                    webp = encodeThumbnail(thumbnail);
                    made->picture = fitByAreaAverage(std::move(thumbnail), job.cellPixels);
                } catch (const std::runtime_error&) {
                    // Undecodable: remembered, so it is not decoded again until the file changes.
                }
                if (!stopped_) {
                    try {
                        storeThumbnail(*setup_.cache, key, webp ? std::optional<std::string_view>(*webp) : std::nullopt);
                    } catch (const std::runtime_error&) {
                        // Shown all the same; made again next time.
                    }
                }
            }
        } catch (const std::runtime_error&) {
            made->picture.reset();
        }
    }
    std::lock_guard lock(deliverMutex_);
    if (!stopped_ && setup_.deliver) setup_.deliver(std::move(made));
}

}  // namespace viewer
