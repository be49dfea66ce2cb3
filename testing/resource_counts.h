// What a long run must leave as it found: the resources the program's owners
// hold, its windows and loading results, what the system counts for the
// process, and its resident memory as Linux sees it.
#pragma once

#include <string>

#include "core/live_resources.h"

namespace viewer::test {

struct ResourceCounts {
    int gdiObjects = 0;
    int deviceContexts = 0;
    int menus = 0;
    int globalMemory = 0;
    int kernelHandles = 0;
    int windows = 0;
    int loadResults = 0;
    int loaderThreads = 0;
    SystemResourceCounts system;
    // Resident memory in KiB: the working set, which Wine takes from VmRSS
    // of the Linux process. (Reading Z:\proc\self\status from here would
    // not do: Wine opens files in its server process, so "self" is the
    // server.)
    long residentKiB = 0;
};

ResourceCounts readResourceCounts();

// One line: "gdi 12 dc 0 menu 0 global 0 kernel 0 windows 75 results 0
// threads 1 | system gdi 0 user 0 handles 51 | rss 61234 KiB".
std::string describe(const ResourceCounts& counts);

// The counts of `after` that differ from `before`, one per line; empty when
// every owner and window count is back. The system's own counts are compared
// only where it reports them, with `systemSlack` for the objects the common
// controls and the system create lazily on their own.
std::string countDifferences(const ResourceCounts& before, const ResourceCounts& after, unsigned long systemSlack = 8);

}  // namespace viewer::test
