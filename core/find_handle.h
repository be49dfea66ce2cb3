// The owner of a folder enumeration, for every listing of the program.
#pragma once

#include <windows.h>

#include "core/live_resources.h"

namespace viewer {

// A directory enumeration from FindFirstFileExW, closed with FindClose and
// counted with the kernel handles (it holds the folder open).
struct FindHandleTraits {
    using Handle = HANDLE;
    static constexpr LiveResource kKind = LiveResource::KernelHandle;
    static Handle empty() { return INVALID_HANDLE_VALUE; }
    static bool valid(Handle handle) { return handle != INVALID_HANDLE_VALUE; }
    static void release(Handle handle) { FindClose(handle); }
};
using FindHandle = UniqueResource<FindHandleTraits>;

}  // namespace viewer
