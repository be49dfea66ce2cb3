// The archive window's searches, on a thread of their own with a connection
// of their own: the newest query wins, and a search a later one supersedes is
// stopped where it stands (the connection's progress handler and
// sqlite3_interrupt), never finished and thrown away. Portable, so that it is
// tested natively; the window hands its results to the interface thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/query.h"

namespace viewer {

// The rows of a first screen and some to scroll: shown before the rest is known.
inline constexpr std::size_t kFirstSearchPage = 200;

struct SearchResult {
    enum class Kind {
        FirstPage,  // hits: the first kFirstSearchPage results
        Total,      // total: the exact number of results
        All,        // hits: every result, in order
        NoIndex,    // the index file is not there yet
        Failed,     // error: the message for the user
    };
    std::uint64_t generation = 0;
    Kind kind = Kind::Failed;
    std::vector<SearchHit> hits;
    std::size_t total = 0;
    std::string error;  // UTF-8
};

class SearchWorker {
public:
    // `deliver` is called on the worker's thread, only with results of the
    // newest query, and never once a later one has been asked for.
    SearchWorker(std::string indexPath, std::function<void(SearchResult&&)> deliver);
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;
    // Stops the search under way and waits for the thread.
    ~SearchWorker();

    // Supersedes any search under way; the generation its results will carry.
    std::uint64_t search(Query query);
    // The index was written or made anew: the next search opens it again.
    void reopen();

    // For tests: called on the worker's thread before each search step, with
    // the step's kind; and how many searches were stopped under way.
    std::function<void(SearchResult::Kind)> beforeStep;
    std::size_t interruptedSearches() const { return interrupted_.load(); }
    // For tests: whether closing has begun (the destructor is waiting).
    bool closing() {
        std::lock_guard lock(mutex_);
        return stop_;
    }

private:
    void run();
    void runOne(std::uint64_t generation, const Query& query);
    bool deliverIfCurrent(SearchResult&& result);
    static int progress(void* self);

    const std::string indexPath_;
    const std::function<void(SearchResult&&)> deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Query> pending_;
    std::atomic<std::uint64_t> newest_{0};
    std::uint64_t running_ = 0;  // the worker's own; read by the progress handler on its thread
    bool stop_ = false;
    bool reopen_ = false;
    std::optional<ArchiveDb> db_;  // the worker's; `busy_` names it to search() while a search runs
    sqlite3* busy_ = nullptr;
    std::atomic<std::size_t> interrupted_{0};
    std::thread thread_;
};

}  // namespace viewer
