/*
 * Keeps one atomic tally per resource kind for the owner types to raise and lower, and asks the
 * system for its own figures on windows, objects, handles and memory.
 */
#include "core/live_resources.h"

#include <psapi.h>

#include <array>

namespace viewer {
namespace {

BOOL CALLBACK countChild(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK countTopLevelOfThisProcess(HWND window, LPARAM count) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return TRUE;
    ++*reinterpret_cast<int*>(count);
    // The counter's address travels on through LPARAM, so a top-level window with two descendants
    // adds three.
    EnumChildWindows(window, countChild, count);  // all descendants, not only children
    return TRUE;
}

}  // namespace

std::atomic<int>& liveResourceCounter(LiveResource kind) {
    // Built on first use, so owners in other source files can count even during static
    // initialisation.
    static std::array<std::atomic<int>, kLiveResourceKinds> counters{};
    return counters[static_cast<std::size_t>(kind)];
}

int liveWindows() {
    int count = 0;
    EnumWindows(countTopLevelOfThisProcess, reinterpret_cast<LPARAM>(&count));
    return count;
}

SystemResourceCounts systemResourceCounts() {
    SystemResourceCounts counts;
    counts.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    counts.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    DWORD handles = 0;
    // A failed query leaves the field at its default of 0.
    if (GetProcessHandleCount(GetCurrentProcess(), &handles)) counts.kernelHandles = handles;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory))) counts.workingSetBytes = memory.WorkingSetSize;
    return counts;
}

}  // namespace viewer
