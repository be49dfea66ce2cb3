#include "tools/info/ordered_run.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "core/work_meter.h"

namespace viewer {
namespace {

// One item from the writer's point of view.
struct Slot {
    enum class State { Making, Made, TooLarge };
    State state = State::Making;
    std::string text;  // the whole output, when Made
    bool failed = false;
};

// The items from `written_` on, in order: made and waiting, given up as too
// large for a worker, or still being made. Workers take the next item while
// the waiting outputs hold less than the budget; the writer takes the first
// once a worker is done with it.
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
            Slot slot = makeHere(index);
            bool wanted;
            {
                const std::lock_guard lock(mutex_);
                held_ += slot.text.size();
                pending_[index - written_] = std::move(slot);
                wanted = index == written_;
            }
            if (wanted) ready_.notify_one();
        }
    }

    Slot take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !pending_.empty() && pending_.front().state != Slot::State::Making; });
        Slot slot = std::move(pending_.front());
        pending_.pop_front();
        ++written_;
        const bool wasFull = held_ >= run_.heldBytes;
        held_ -= slot.text.size();
        const bool roomNow = held_ < run_.heldBytes;
        lock.unlock();
        // Workers wait only while the budget is spent: wake them only when it no longer is.
        if (wasFull && roomNow) room_.notify_all();
        return slot;
    }

private:
    Slot makeHere(std::size_t index) {
        Slot slot;
        ShareMeter meter(run_.workerItemBytes);
        const ScopedWorkMeter metered(&meter);
        try {
            slot.failed = run_.make(index, [&](std::string_view piece) {
                meter.charge(piece.size());
                slot.text += piece;
            });
            slot.state = Slot::State::Made;
        } catch (const WorkOverShare&) {
            slot = Slot{Slot::State::TooLarge, {}, false};
        }
        return slot;
    }

    const OrderedRun& run_;
    std::mutex mutex_;
    std::condition_variable room_;   // workers wait here for the budget
    std::condition_variable ready_;  // the writer waits here for the next item
    std::deque<Slot> pending_;
    std::size_t next_ = 0;
    std::size_t written_ = 0;
    std::size_t held_ = 0;  // bytes of the made outputs not yet taken
};

// On the calling thread nothing is charged: its item is the one being
// written, and its output goes straight out.
bool makeWritten(const OrderedRun& run, std::size_t index) {
    const ScopedWorkMeter unmetered(nullptr);
    return run.make(index, run.write);
}

}  // namespace

void runOrdered(const OrderedRun& run) {
    const std::size_t threads = std::min<std::size_t>(run.threads, run.count);
    const auto alone = [&] {
        for (std::size_t i = 0; i < run.count; ++i) run.ended(makeWritten(run, i));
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
    for (std::size_t i = 0; i < run.count; ++i) {
        Slot slot = queue.take();
        if (slot.state == Slot::State::TooLarge) {
            slot.failed = makeWritten(run, i);
        } else if (!slot.text.empty()) {
            run.write(slot.text);
        }
        run.ended(slot.failed);
    }
}

}  // namespace viewer
