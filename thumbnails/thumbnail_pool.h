// The threads that make thumbnails: each takes the next wanted cell, finds
// its thumbnail in the cache or makes it from the image (storing it), fits
// it to the cell and hands it over. The grid says which cells it wants and
// in what order (those on screen first, then the next screens in the
// direction of scrolling); a new wish replaces the last.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "imaging/webp_image.h"
#include "thumbnails/decode_budget.h"
#include "thumbnails/thumbnail_cache.h"

namespace viewer {

inline constexpr unsigned kMaxThumbnailWorkers = 8;

struct ThumbnailJob {
    std::int64_t id = 0;     // the image's id in the index
    std::int64_t mtime = 0;  // as the search gave it
    std::string path;        // the stored path, WTF-8
    std::uint32_t cellPixels = 0;  // the square the picture is fitted into
};

struct MadeThumbnail {
    ThumbnailJob job;
    std::optional<WebpImage> picture;  // fitted to the cell; none: cannot be shown
};

struct ThumbnailPoolSetup {
    std::string indexPath;  // each worker opens it to learn the stored size and time
    std::shared_ptr<ThumbnailCache> cache;
    unsigned threads = 1;
    // Runs a worker's whole body: the place to enter a COM apartment and
    // lower the thread's priority.
    std::function<void(const std::function<void()>& body)> onWorkerThread;
    // Called on a worker thread for each cell, never after stop() returned.
    std::function<void(std::unique_ptr<MadeThumbnail>)> deliver;
    // For tests: called on the worker before each job is made.
    std::function<void()> beforeJob;
};

class ThumbnailPool {
public:
    explicit ThumbnailPool(ThumbnailPoolSetup setup);
    ThumbnailPool(const ThumbnailPool&) = delete;
    ThumbnailPool& operator=(const ThumbnailPool&) = delete;
    ~ThumbnailPool() { stop(); }

    // The cells wanted, first first; those already being made at that size
    // are left out. A cell being made at another size (the DPI changed) is
    // made again once that ends, from the thumbnail it stored.
    void want(std::vector<ThumbnailJob> jobs);
    // Ends the workers: each finishes at most the image it is decoding.
    void stop();

    DecodeBudget& budget() { return budget_; }

private:
    void work();
    void make(const ThumbnailJob& job, struct WorkerIndex& index);

    ThumbnailPoolSetup setup_;
    DecodeBudget budget_;
    std::mutex mutex_;
    std::condition_variable wanted_;
    std::deque<ThumbnailJob> queue_;
    std::unordered_map<std::int64_t, std::uint32_t> inFlight_;  // image id -> the cell size it is made at
    bool stopping_ = false;
    std::mutex deliverMutex_;  // held while delivering, so stop() waits for a delivery under way
    std::atomic<bool> stopped_{false};
    std::vector<std::thread> workers_;
};

}  // namespace viewer
