// The bytes that full-size decodes may hold at once across every thumbnail
// worker. A worker takes a lease before it decodes an image at its own size
// and gives it back when the pixels are reduced; one that needs more than
// is free waits, and one that needs more than the whole budget waits until
// it is alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/units.h"

namespace viewer {

// Eight workers each holding a 1024 x 1536 decode need 48 MiB; the budget
// lets the largest picture the decoders take (256 MiB) run beside others.
inline constexpr std::uint64_t kFullDecodeBudgetBytes = 512 * kMiB;

class DecodeBudget {
public:
    explicit DecodeBudget(std::uint64_t total = kFullDecodeBudgetBytes) : total_(total) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
        Lease& operator=(Lease&& other) noexcept {
            if (this != &other) {
                release();
                budget_ = other.budget_;
                bytes_ = other.bytes_;
                other.budget_ = nullptr;
            }
            return *this;
        }
        ~Lease() { release(); }
        void release() {
            if (budget_) budget_->giveBack(bytes_);
            budget_ = nullptr;
        }

    private:
        friend class DecodeBudget;
        Lease(DecodeBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        DecodeBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Waits until `bytes` fit beside the decodes in flight, or until none is
    // in flight when they exceed the whole budget.
    Lease acquire(std::uint64_t bytes);

    std::uint64_t inFlight() const;
    std::uint64_t peak() const;  // the most held at once, for tests and benchmarks

private:
    void giveBack(std::uint64_t bytes);

    const std::uint64_t total_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t used_ = 0;
    std::uint64_t peak_ = 0;
};

}  // namespace viewer
