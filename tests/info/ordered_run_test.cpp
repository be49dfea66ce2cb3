// runOrdered in-process: a slow item does not hold up the items after it, the
// outputs held for their turn stay within the byte budget, and the order is
// the items' whatever order they finish in.
#include "tools/info/ordered_run.h"

#include <gtest/gtest.h>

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

TEST(OrderedRun, ASlowFirstItemDoesNotHoldUpTheOthers) {
    // Far more items than threads: a scheduler that lets only a window of 2 x N
    // items run ahead of the writer would never finish the others while the
    // first waits for them.
    constexpr std::size_t kItems = 300;
    Counter othersMade;
    bool othersDoneFirst = false;
    std::vector<std::string> written;
    OrderedRun run;
    run.count = kItems;
    run.threads = 4;
    run.make = [&](std::size_t i) {
        if (i == 0) othersDoneFirst = othersMade.waitFor(kItems - 1);
        else othersMade.add();
        return OrderedOutput{"item " + std::to_string(i) + "\n", i % 7 == 0};
    };
    run.write = [&](OrderedOutput&& output) { written.push_back(output.text + (output.failed ? "failed" : "")); };
    runOrdered(run);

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
    run.make = [&](std::size_t i) {
        // Items started ahead of the writer: those made and waiting, those being made, this one.
        const std::size_t ahead = i + 1 - written.load();
        std::size_t seen = mostAhead.load();
        while (ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead)) {
        }
        made.add();
        return OrderedOutput{std::string(kOutputBytes, char('a' + i % 26)), false};
    };
    std::size_t next = 0;
    bool filled = true;
    run.write = [&](OrderedOutput&& output) {
        // The writer stalls at the first output until the budget is full,
        // and a little longer for any worker that would overstep it.
        if (next == 0) {
            filled = made.waitFor(kBudget / kOutputBytes);
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(output.text, std::string(kOutputBytes, char('a' + next % 26)));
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
    run.make = [&](std::size_t i) { return OrderedOutput{std::to_string(i), false}; };
    run.write = [&](OrderedOutput&& output) { order.push_back(std::stoul(output.text)); };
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
        std::vector<std::string> written;
        std::vector<std::pair<std::size_t, std::size_t>> told;
        OrderedRun run;
        run.count = 50;
        run.threads = 8;
        run.make = [](std::size_t i) { return OrderedOutput{std::to_string(i), false}; };
        run.write = [&](OrderedOutput&& out) { written.push_back(std::move(out.text)); };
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

}  // namespace
}  // namespace viewer
