#include "tools/info/ordered_run.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace viewer {
namespace {

// The items from `written_` on, in order: made and waiting, or still being
// made. Workers take the next item while the waiting outputs hold less than
// the budget; the writer takes the first once it is made.
class OrderedQueue {
public:
    explicit OrderedQueue(const OrderedRun& run) : run_(run) {}

    void work() {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] { return next_ == run_.count || held_ < run_.heldBytes; });
                if (next_ == run_.count) return;
                index = next_++;
                pending_.emplace_back();
            }
            OrderedOutput output = run_.make(index);
            bool wanted;
            {
                const std::lock_guard lock(mutex_);
                held_ += output.text.size();
                pending_[index - written_] = std::move(output);
                wanted = index == written_;
            }
            if (wanted) ready_.notify_one();
        }
    }

    OrderedOutput take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !pending_.empty() && pending_.front().has_value(); });
        OrderedOutput output = std::move(*pending_.front());
        pending_.pop_front();
        ++written_;
        const bool wasFull = held_ >= run_.heldBytes;
        held_ -= output.text.size();
        const bool roomNow = held_ < run_.heldBytes;
        lock.unlock();
        // Workers wait only while the budget is spent: wake them only when it no longer is.
        if (wasFull && roomNow) room_.notify_all();
        return output;
    }

private:
    const OrderedRun& run_;
    std::mutex mutex_;
    std::condition_variable room_;   // workers wait here for the budget
    std::condition_variable ready_;  // the writer waits here for the next item
    std::deque<std::optional<OrderedOutput>> pending_;
    std::size_t next_ = 0;
    std::size_t written_ = 0;
    std::size_t held_ = 0;  // bytes of the made outputs not yet taken
};

}  // namespace

void runOrdered(const OrderedRun& run) {
    const std::size_t threads = std::min<std::size_t>(run.threads, run.count);
    const auto alone = [&] {
        for (std::size_t i = 0; i < run.count; ++i) run.write(run.make(i));
    };
    if (threads <= 1) return alone();
    OrderedQueue queue(run);
    WorkerThreads pool;
    pool.start(
        threads,
        [&] {
            if (run.onWorkerThread) run.onWorkerThread([&] { queue.work(); });
            else queue.work();
        },
        run.startThread);
    if (pool.size() < threads && run.threadsShort) run.threadsShort(pool.size(), threads);
    // No worker at all: the calling thread makes each item itself. Any that
    // started take items from the queue as usual.
    if (pool.size() == 0) return alone();
    for (std::size_t i = 0; i < run.count; ++i) run.write(queue.take());
}

}  // namespace viewer
