// Live counts of the system resources the program's owners hold: every owner
// type below counts what it acquires and releases, in every build, so a test
// can see that a long run leaves nothing behind (Wine implements neither
// GetGuiResources nor GetProcessHandleCount).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <utility>

namespace viewer {

enum class LiveResource { GdiObject, DeviceContext, Menu, GlobalMemory, KernelHandle };
inline constexpr std::size_t kLiveResourceKinds = 5;

std::atomic<int>& liveResourceCounter(LiveResource kind);
inline int liveResources(LiveResource kind) {
    return liveResourceCounter(kind).load();
}

// Windows of this process that exist now: every top-level window (owned
// popups such as tooltips and the viewer included) and all its descendants.
// Windows are destroyed with their parents and owners rather than by an
// owner type, so they are counted from the system's own list.
int liveWindows();

// What the system counts for this process: GDI and USER objects
// (GetGuiResources), kernel handles (GetProcessHandleCount) and the working
// set (GetProcessMemoryInfo). Wine answers 0 for the first three; for the
// working set it reads VmRSS from the Linux process's /proc/self/status
// itself, so there it is the resident memory as Linux counts it.
struct SystemResourceCounts {
    unsigned long gdiObjects = 0;
    unsigned long userObjects = 0;
    unsigned long kernelHandles = 0;
    unsigned long long workingSetBytes = 0;
};
SystemResourceCounts systemResourceCounts();

// Owns one handle of a kind: Traits gives the kind, the empty value and the
// release call. Moves like std::unique_ptr; get, reset and release as there.
template <typename Traits>
class UniqueResource {
public:
    using Handle = typename Traits::Handle;

    UniqueResource() = default;
    explicit UniqueResource(Handle handle) : handle_(handle) {
        if (*this) ++liveResourceCounter(Traits::kKind);
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : handle_(std::exchange(other.handle_, Traits::empty())) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, Traits::empty());
        }
        return *this;
    }
    ~UniqueResource() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return Traits::valid(handle_); }
    void reset(Handle handle = Traits::empty()) {
        if (*this) {
            Traits::release(handle_);
            --liveResourceCounter(Traits::kKind);
        }
        handle_ = handle;
        if (*this) ++liveResourceCounter(Traits::kKind);
    }
    // Hands the handle to someone who frees it (the clipboard takes global memory).
    Handle release() {
        if (*this) --liveResourceCounter(Traits::kKind);
        return std::exchange(handle_, Traits::empty());
    }

private:
    Handle handle_ = Traits::empty();
};

template <typename H, LiveResource Kind, auto Release>
struct NullHandleTraits {
    using Handle = H;
    static constexpr LiveResource kKind = Kind;
    static Handle empty() { return nullptr; }
    static bool valid(Handle handle) { return handle != nullptr; }
    static void release(Handle handle) { Release(handle); }
};

}  // namespace viewer
