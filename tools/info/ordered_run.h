// Work on many items in parallel whose results must come out in item order:
// tarnwick-info's records, written exactly as one thread would write them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/thread_start.h"
#include "core/units.h"

namespace viewer {

// Finished outputs waiting for an item before them are held up to this many
// bytes; past it no new item is started until the writer catches up. Well
// above any real run's records (the largest generator records are a few MB)
// and well below a machine's memory.
inline constexpr std::size_t kHeldOutputBytes = 64 * kMiB;

// What one item made on a worker thread may take: the large buffers its read
// charges (core/work_meter.h: inflated text chunks, decoded texts) and its
// output so far. An item that passes it is dropped there and made again on
// the calling thread in its turn, its output written as it is made, so that
// however many threads run, at most one item larger than this is held at a
// time: the run takes about what one thread takes, plus this per thread.
// The records of real images are under 100 KB (a 1.3 MB ComfyUI PNG's is 86 KB).
inline constexpr std::size_t kWorkerItemBytes = 2 * kMiB;

// Where an item's output goes as it is made, in pieces.
using WriteOutput = std::function<void(std::string_view piece)>;

// Runs `body` on a worker thread once the thread is set up for the work
// (on Windows: COM for the JPEG reader).
using OnWorkerThread = std::function<void(const std::function<void()>& body)>;

struct OrderedRun {
    std::size_t count = 0;
    unsigned threads = 1;                         // 1: everything on the calling thread
    std::size_t heldBytes = kHeldOutputBytes;     // the budgets above
    std::size_t workerItemBytes = kWorkerItemBytes;
    // Makes item i, its output through `out`; returns whether the item failed.
    // Must not throw. It runs on a worker thread, or on the calling thread
    // for an item too large for a worker (then possibly after a worker began
    // it: making an item twice must give the same output).
    std::function<bool(std::size_t i, const WriteOutput& out)> make;
    std::function<void(std::string_view piece)> write;  // on the calling thread, in item order
    std::function<void(bool failed)> ended;             // after each item's last piece
    OnWorkerThread onWorkerThread;                      // empty: nothing to set up
    StartThread startThread;                            // empty: std::thread
    // Called once, before any output, when fewer threads could be started
    // than asked: the run goes on with those (0: on the calling thread alone).
    std::function<void(std::size_t started, std::size_t asked)> threadsShort;
};

// At most `threads` items are made at once, each thread taking the next item
// as soon as it is free, so one slow item holds up only its own turn to be
// written, not the items after it.
void runOrdered(const OrderedRun& run);

}  // namespace viewer
