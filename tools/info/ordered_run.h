// Work on many items in parallel whose results must come out in item order:
// tarnwick-info's records, written exactly as one thread would write them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/thread_start.h"
#include "core/units.h"

namespace viewer {

// The output of one item, in the order of the items.
struct OrderedOutput {
    std::string text;
    bool failed = false;
};

// Finished outputs waiting for an item before them are held up to this many
// bytes; past it no new item is started until the writer catches up. Well
// above any real run's records (the largest generator records are a few MB)
// and well below a machine's memory.
inline constexpr std::size_t kHeldOutputBytes = 64 * kMiB;

// Runs `body` on a worker thread once the thread is set up for the work
// (on Windows: COM for the JPEG reader).
using OnWorkerThread = std::function<void(const std::function<void()>& body)>;

struct OrderedRun {
    std::size_t count = 0;
    unsigned threads = 1;                       // 1: everything on the calling thread
    std::size_t heldBytes = kHeldOutputBytes;   // the budget above
    std::function<OrderedOutput(std::size_t)> make;  // on a worker thread; must not throw
    std::function<void(OrderedOutput&&)> write;      // on the calling thread, in item order
    OnWorkerThread onWorkerThread;                   // empty: nothing to set up
    StartThread startThread;                         // empty: std::thread
    // Called once, before any output, when fewer threads could be started
    // than asked: the run goes on with those (0: on the calling thread alone).
    std::function<void(std::size_t started, std::size_t asked)> threadsShort;
};

// At most `threads` items are made at once, each thread taking the next item
// as soon as it is free, so one slow item holds up only its own turn to be
// written, not the items after it.
void runOrdered(const OrderedRun& run);

}  // namespace viewer
