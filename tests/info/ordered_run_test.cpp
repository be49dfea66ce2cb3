// runOrdered in-process: a slow item does not hold up the items after it, the
// outputs held for their turn stay within the byte budget, and the order is
// the items' whatever order they finish in.
#include "tools/info/ordered_run.h"

#include "core/work_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace viewer {
namespace {

using namespace std::chrono_literals;

// A count that one thread can wait on until it reaches a value, with a
// deadline so that a scheduler that cannot get there fails the test instead of
// hanging it.
class Counter {
public:
    void add() {
        {
            const std::lock_guard lock(mutex_);
            ++value_;
        }
        changed_.notify_all();
    }
    bool waitFor(std::size_t value) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return value_ >= value; });
    }
    std::size_t value() {
        const std::lock_guard lock(mutex_);
        return value_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t value_ = 0;
};

// The items as the writer receives them: each one's pieces joined, "failed"
// after a failed one.
struct Written {
    std::vector<std::string> items;
    std::string current;
    std::size_t largestPiece = 0;

    void attach(OrderedRun& run) {
        run.write = [this](std::string_view piece) {
            current += piece;
            largestPiece = std::max(largestPiece, piece.size());
        };
        run.ended = [this](bool failed) {
            items.push_back(current + (failed ? "failed" : ""));
            current.clear();
        };
    }
};

TEST(OrderedRun, ASlowFirstItemDoesNotHoldUpTheOthers) {
    // Far more items than threads: a scheduler that lets only a window of 2 x N
    // items run ahead of the writer would never finish the others while the
    // first waits for them.
    constexpr std::size_t kItems = 300;
    Counter othersMade;
    bool othersDoneFirst = false;
    Written out;
    OrderedRun run;
    run.count = kItems;
    run.threads = 4;
    run.make = [&](std::size_t i, const WriteOutput& write) {
        if (i == 0) othersDoneFirst = othersMade.waitFor(kItems - 1);
        else othersMade.add();
        write("item " + std::to_string(i) + "\n");
        return i % 7 == 0;
    };
    out.attach(run);
    runOrdered(run);
    const std::vector<std::string>& written = out.items;

    EXPECT_TRUE(othersDoneFirst) << "only " << othersMade.value() << " other items were made while the first ran";
    ASSERT_EQ(written.size(), kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
        EXPECT_EQ(written[i], "item " + std::to_string(i) + "\n" + (i % 7 == 0 ? "failed" : "")) << i;
    }
}

TEST(OrderedRun, OutputsHeldForTheWriterStayWithinTheBudget) {
    constexpr std::size_t kItems = 400;
    constexpr std::size_t kOutputBytes = 1000;
    constexpr std::size_t kBudget = 20 * kOutputBytes;
    constexpr unsigned kThreads = 4;
    Counter made;
    std::atomic<std::size_t> written{0};
    std::atomic<std::size_t> mostAhead{0};
    OrderedRun run;
    run.count = kItems;
    run.threads = kThreads;
    run.heldBytes = kBudget;
    run.make = [&](std::size_t i, const WriteOutput& write) {
        // Items started ahead of the writer: those made and waiting, those being made, this one.
        const std::size_t ahead = i + 1 - written.load();
        std::size_t seen = mostAhead.load();
        while (ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead)) {
        }
        made.add();
        write(std::string(kOutputBytes, char('a' + i % 26)));
        return false;
    };
    std::size_t next = 0;
    bool filled = true;
    run.write = [&](std::string_view output) {
        // The writer stalls at the first output until the budget is full,
        // and a little longer for any worker that would overstep it.
        if (next == 0) {
            filled = made.waitFor(kBudget / kOutputBytes);
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(output, std::string(kOutputBytes, char('a' + next % 26)));
    };
    run.ended = [&](bool) {
        ++next;
        written.store(next);
    };
    runOrdered(run);

    EXPECT_TRUE(filled) << "the workers did not run ahead of the stalled writer";
    EXPECT_EQ(next, kItems);
    // Budget's worth of waiting outputs, then one more from each thread that
    // found room just before it was spent.
    EXPECT_LE(mostAhead.load(), kBudget / kOutputBytes + kThreads);
    EXPECT_GE(mostAhead.load(), kBudget / kOutputBytes);
}

TEST(OrderedRun, NoItemsAndOneThread) {
    std::vector<std::size_t> order;
    OrderedRun run;
    run.threads = 8;
    run.make = [&](std::size_t i, const WriteOutput& write) {
        write(std::to_string(i));
        return false;
    };
    run.write = [&](std::string_view output) { order.push_back(std::stoul(std::string(output))); };
    run.ended = [](bool) {};
    runOrdered(run);
    EXPECT_TRUE(order.empty());
    run.count = 5;
    run.threads = 1;
    runOrdered(run);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace viewer

namespace viewer {
namespace {

// The system refuses threads after the first `allowed`: the run goes on with
// those (or on the calling thread alone), writes what one thread writes, and
// says so once.
TEST(OrderedRun, ThreadsThatCannotStartLeaveTheRunToThoseThatDid) {
    for (const std::size_t allowed : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(allowed);
        std::size_t started = 0;
        Written out;
        const std::vector<std::string>& written = out.items;
        std::vector<std::pair<std::size_t, std::size_t>> told;
        OrderedRun run;
        run.count = 50;
        run.threads = 8;
        run.make = [](std::size_t i, const WriteOutput& write) {
            write(std::to_string(i));
            return false;
        };
        out.attach(run);
        run.startThread = [&](std::function<void()> body) {
            if (started == allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        };
        run.threadsShort = [&](std::size_t got, std::size_t asked) { told.emplace_back(got, asked); };
        runOrdered(run);
        ASSERT_EQ(written.size(), 50u);
        for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], std::to_string(i));
        EXPECT_EQ(told, (std::vector<std::pair<std::size_t, std::size_t>>{{allowed, 8}}));
    }
}

// What the items made at one moment hold, over every thread: what each has
// written or charged so far, until its make returns or is given up.
class LiveBytes {
public:
    class Item {
    public:
        explicit Item(LiveBytes& live) : live_(live) {}
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;
        ~Item() { live_.add(-static_cast<long>(mine_)); }
        void add(std::size_t bytes) {
            mine_ += bytes;
            live_.add(static_cast<long>(bytes));
        }

    private:
        LiveBytes& live_;
        std::size_t mine_ = 0;
    };
    long most() const { return most_.load(); }

private:
    void add(long bytes) {
        const long now = now_.fetch_add(bytes) + bytes;
        long seen = most_.load();
        while (now > seen && !most_.compare_exchange_weak(seen, now)) {
        }
    }
    std::atomic<long> now_{0};
    std::atomic<long> most_{0};
};

// Items whose output, or whose read, passes a worker's share are given up on
// the worker and made on the calling thread in their turn, written out as
// they are made; the others stay on the workers. The output is the same as
// one thread's, and what the items hold at once stays near one large item.
TEST(OrderedRun, AnItemTooLargeForAWorkerIsMadeOnTheCallingThreadInItsTurn) {
    constexpr std::size_t kShare = 10'000;
    constexpr std::size_t kPiece = 1'000;
    constexpr std::size_t kLargeOutput = 50 * kPiece;
    constexpr unsigned kThreads = 4;
    enum class Kind { Small, LargeOutput, LargeRead };
    const auto kindOf = [](std::size_t i) {
        return i % 5 == 2 ? Kind::LargeOutput : i % 5 == 4 ? Kind::LargeRead : Kind::Small;
    };
    const auto textOf = [](std::size_t i, std::size_t piece) {
        return std::string(kPiece - 1, char('a' + (i + piece) % 26)) + "\n";
    };
    constexpr std::size_t kItems = 60;
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::vector<bool>> finishedOnCaller(kItems);  // per finished make
    LiveBytes live;

    OrderedRun run;
    run.count = kItems;
    run.threads = kThreads;
    run.workerItemBytes = kShare;
    run.make = [&](std::size_t i, const WriteOutput& write) {
        LiveBytes::Item item(live);
        if (kindOf(i) == Kind::LargeRead) {
            // A read whose decoded texts pass the share before any output,
            // charged step by step as an inflate charges them.
            for (std::size_t made = 0; made < 4 * kShare; made += kPiece) {
                item.add(kPiece);
                chargeWork(kPiece);
            }
        }
        const std::size_t pieces = kindOf(i) == Kind::LargeOutput ? kLargeOutput / kPiece : 1;
        for (std::size_t p = 0; p < pieces; ++p) {
            item.add(kPiece);
            write(textOf(i, p));
        }
        const std::lock_guard lock(mutex);
        finishedOnCaller[i].push_back(std::this_thread::get_id() == caller);
        return i % 3 == 0;
    };
    Written out;
    out.attach(run);
    runOrdered(run);

    ASSERT_EQ(out.items.size(), kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
        SCOPED_TRACE(i);
        std::string want;
        const std::size_t pieces = kindOf(i) == Kind::LargeOutput ? kLargeOutput / kPiece : 1;
        for (std::size_t p = 0; p < pieces; ++p) want += textOf(i, p);
        EXPECT_EQ(out.items[i], want + (i % 3 == 0 ? "failed" : ""));
        const std::vector<bool> want1{kindOf(i) != Kind::Small};
        EXPECT_EQ(finishedOnCaller[i], want1) << "made to the end once, on the calling thread for a large item";
    }
    // Written as made: no large output was gathered whole first.
    EXPECT_EQ(out.largestPiece, kPiece);
    // One large item on the calling thread, and on each worker one item up
    // to its share and the piece that passed it.
    EXPECT_LE(live.most(), static_cast<long>(kLargeOutput + kThreads * (kShare + kPiece)))
        << "the items held " << live.most() << " bytes at once";
}

}  // namespace
}  // namespace viewer
