// A kernel handle (a file from CreateFileW, most often) closed on every path
// and counted while it lives.
#pragma once

#include <windows.h>

#include "core/live_resources.h"

namespace viewer {

struct KernelHandleTraits {
    using Handle = HANDLE;
    static constexpr LiveResource kKind = LiveResource::KernelHandle;
    static Handle empty() { return INVALID_HANDLE_VALUE; }
    // CreateFileW fails with INVALID_HANDLE_VALUE, most other calls with null.
    static bool valid(Handle handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    static void release(Handle handle) { CloseHandle(handle); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;

}  // namespace viewer
