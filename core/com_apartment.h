// A thread's membership of a COM apartment, held for as long as the owner
// lives.
#pragma once

#include <objbase.h>

#include <utility>

namespace viewer {

enum class ApartmentKind { SingleThreaded, Multithreaded };

// CoInitializeEx on construction; CoUninitialize on destruction only when it
// succeeded. S_OK and S_FALSE (the thread was already in this kind) each add a
// reference that needs one CoUninitialize. RPC_E_CHANGED_MODE (the thread is
// in the other kind) adds none, and uninitialising then would take away the
// reference of whoever entered the apartment first.
// COM counts per thread: the owner must end on the thread that made it, so a
// move hands it on within that thread only.
class ComApartment {
public:
    ComApartment() = default;  // holds no apartment
    explicit ComApartment(ApartmentKind kind)
        : initialized_(SUCCEEDED(CoInitializeEx(
              nullptr, kind == ApartmentKind::SingleThreaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED))) {}
    ComApartment(ComApartment&& other) noexcept : initialized_(std::exchange(other.initialized_, false)) {}
    ComApartment& operator=(ComApartment&& other) noexcept {
        if (this != &other) {
            leave();
            initialized_ = std::exchange(other.initialized_, false);
        }
        return *this;
    }
    ~ComApartment() { leave(); }

    // Whether CoInitializeEx succeeded, so that this owner will uninitialise.
    bool initialized() const { return initialized_; }

private:
    void leave() {
        if (std::exchange(initialized_, false)) CoUninitialize();
    }

    bool initialized_ = false;
};

}  // namespace viewer
