#include "archive_ui/search_worker.h"

#include <atomic>
#include <utility>

namespace viewer {
namespace {

// How many SQLite virtual machine steps pass between two looks at whether
// the search is still wanted: well under a millisecond of work.
constexpr int kProgressSteps = 1000;

}  // namespace

SearchWorker::SearchWorker(std::string indexPath, std::function<void(SearchResult&&)> deliver)
    : indexPath_(std::move(indexPath)), deliver_(std::move(deliver)) {
    thread_ = std::thread([this] { run(); });
}

SearchWorker::~SearchWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        newest_ = newest_ + 1;  // whatever runs is no longer wanted
        if (busy_) sqlite3_interrupt(busy_);
    }
    wake_.notify_one();
    thread_.join();
}

std::uint64_t SearchWorker::search(Query query) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = newest_ + 1;
        newest_ = generation;
        pending_ = std::move(query);
        // Safe from another thread while the connection is open; the
        // progress handler catches a statement that starts just after.
        if (busy_) sqlite3_interrupt(busy_);
    }
    wake_.notify_one();
    return generation;
}

void SearchWorker::reopen() {
    std::lock_guard lock(mutex_);
    reopen_ = true;
}

int SearchWorker::progress(void* self) {
    const auto* worker = static_cast<const SearchWorker*>(self);
    return worker->newest_.load() != worker->running_ ? 1 : 0;
}

bool SearchWorker::deliverIfCurrent(SearchResult&& result) {
    // Under the lock, so that a query asked for meanwhile either comes first
    // (and this result is dropped) or after (and the window drops it by its
    // generation).
    std::lock_guard lock(mutex_);
    if (stop_ || result.generation != newest_) return false;
    deliver_(std::move(result));
    return true;
}

void SearchWorker::run() {
    for (;;) {
        Query query;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || pending_; });
            if (stop_) break;
            query = std::move(*pending_);
            pending_.reset();
            generation = newest_;
            if (reopen_) {
                db_.reset();
                reopen_ = false;
            }
        }
        runOne(generation, query);
    }
    std::lock_guard lock(mutex_);
    busy_ = nullptr;
    db_.reset();
}

void SearchWorker::runOne(std::uint64_t generation, const Query& query) {
    running_ = generation;
    auto step = [&](SearchResult::Kind kind) {
        if (beforeStep) beforeStep(kind);
    };
    try {
        if (!db_) {
            try {
                ArchiveDb db = openArchiveForSearch(indexPath_);
                sqlite3_progress_handler(db.db.get(), kProgressSteps, &SearchWorker::progress, this);
                std::lock_guard lock(mutex_);
                db_ = std::move(db);
            } catch (const ArchiveMissing&) {
                deliverIfCurrent({generation, SearchResult::Kind::NoIndex, {}, 0, {}});
                return;
            }
        }
        {
            std::lock_guard lock(mutex_);
            if (newest_ != generation) return;
            busy_ = db_->db.get();
        }
        // Left open only if a stopped search's ending was stopped as well.
        if (!sqlite3_get_autocommit(db_->db.get())) sqlite3_exec(db_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        struct Idle {
            SearchWorker& worker;
            ~Idle() {
                std::lock_guard lock(worker.mutex_);
                worker.busy_ = nullptr;
            }
        } idle{*this};

        step(SearchResult::Kind::FirstPage);
        SearchOutcome first = searchArchive(*db_, query, {0, kFirstSearchPage});
        const bool more = first.hits.size() == kFirstSearchPage;
        const std::size_t shown = first.hits.size();
        if (!deliverIfCurrent({generation, SearchResult::Kind::FirstPage, std::move(first.hits), 0, {}})) return;
        step(SearchResult::Kind::Total);
        const std::size_t total = more ? countMatches(*db_, query) : shown;
        if (!deliverIfCurrent({generation, SearchResult::Kind::Total, {}, total, {}})) return;
        if (total <= shown) return;
        step(SearchResult::Kind::All);
        SearchOutcome all = searchArchive(*db_, query, {});
        deliverIfCurrent({generation, SearchResult::Kind::All, std::move(all.hits), 0, {}});
    } catch (const SearchInterrupted&) {
        // Superseded or closing: nothing of it is delivered.
        ++interrupted_;
    } catch (const std::exception& e) {
        deliverIfCurrent({generation, SearchResult::Kind::Failed, {}, 0, e.what()});
        std::lock_guard lock(mutex_);
        db_.reset();  // a damaged or replaced file: opened again by the next search
    }
}

}  // namespace viewer
