/*
 * Counts leased bytes under one mutex and makes a request sleep until returned bytes leave room
 * for it.
 */
#include "thumbnails/decode_budget.h"

#include <algorithm>

namespace viewer {

DecodeBudget::Lease DecodeBudget::acquire(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return used_ == 0 || (bytes <= total_ && used_ + bytes <= total_); });
    used_ += bytes;
    peak_ = std::max(peak_, used_);
    return Lease(this, bytes);
}

void DecodeBudget::giveBack(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    // Waiters may need different amounts, so all are woken and each tests its own request again.
    freed_.notify_all();
}

std::uint64_t DecodeBudget::inFlight() const {
    std::lock_guard lock(mutex_);
    return used_;
}

std::uint64_t DecodeBudget::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

}  // namespace viewer
