/*
 * Takes a snapshot of the process's live resource counters, prints one as a single line, and lists
 * what differs between two. A caller reads one snapshot before the work and one after it, then
 * compares them: the program's own counters must match exactly, while the system's may drift by a
 * slack. Nothing is kept between calls.
 */
#include "testing/resource_counts.h"

#include <sstream>

#include "app/loader.h"

namespace viewer::test {

ResourceCounts readResourceCounts() {
    ResourceCounts counts;
    counts.gdiObjects = liveResources(LiveResource::GdiObject);
    counts.deviceContexts = liveResources(LiveResource::DeviceContext);
    counts.menus = liveResources(LiveResource::Menu);
    counts.globalMemory = liveResources(LiveResource::GlobalMemory);
    counts.kernelHandles = liveResources(LiveResource::KernelHandle);
    counts.windows = liveWindows();
    counts.loadResults = liveLoadResults();
    counts.loaderThreads = runningLoaderThreads();
    counts.system = systemResourceCounts();
    // Derived from the system counts, so it must follow the line that fills them; the division
    // drops a partial KiB.
    counts.residentKiB = static_cast<long>(counts.system.workingSetBytes / 1024);
    return counts;
}

std::string describe(const ResourceCounts& c) {
    std::ostringstream out;
    out << "gdi " << c.gdiObjects << " dc " << c.deviceContexts << " menu " << c.menus << " global " << c.globalMemory
        << " kernel " << c.kernelHandles << " windows " << c.windows << " results " << c.loadResults << " threads "
        << c.loaderThreads << " | system gdi " << c.system.gdiObjects << " user " << c.system.userObjects
        << " handles " << c.system.kernelHandles << " | rss " << c.residentKiB << " KiB";
    return out.str();
}

// Resident memory is not compared here; a change in it shows only through describe.
std::string countDifferences(const ResourceCounts& before, const ResourceCounts& after, unsigned long systemSlack) {
    std::ostringstream out;
    const auto exact = [&](const char* name, long was, long is) {
        if (was != is) out << name << ": " << was << " -> " << is << "\n";
    };
    exact("GDI objects", before.gdiObjects, after.gdiObjects);
    exact("memory DCs", before.deviceContexts, after.deviceContexts);
    exact("menus", before.menus, after.menus);
    exact("global memory blocks", before.globalMemory, after.globalMemory);
    exact("kernel handles", before.kernelHandles, after.kernelHandles);
    exact("windows", before.windows, after.windows);
    exact("load results", before.loadResults, after.loadResults);
    exact("loader threads", before.loaderThreads, after.loaderThreads);
    const auto system = [&](const char* name, unsigned long was, unsigned long is) {
        if (was == 0 && is == 0) return;  // not reported here
        // Adding the slack to either side avoids an unsigned subtraction, which would wrap when a
        // count fell. With a slack of 8, 51 -> 59 and 51 -> 43 pass, while 51 -> 60 is listed. A
        // zero on one side only is compared like any other value.
        if (is > was + systemSlack || was > is + systemSlack) out << name << ": " << was << " -> " << is << "\n";
    };
    system("system GDI objects", before.system.gdiObjects, after.system.gdiObjects);
    system("system USER objects", before.system.userObjects, after.system.userObjects);
    system("system kernel handles", before.system.kernelHandles, after.system.kernelHandles);
    return out.str();
}

}  // namespace viewer::test
