// Memory taken by one piece of work (reading one file), charged by the code
// that makes its large buffers (an inflated text chunk, a record being
// written) as they grow. A caller that runs many reads at once installs a
// meter on each reading thread and can stop a read that grows past its share
// by throwing from charge(); on a thread without a meter a charge is free.
#pragma once

#include <cstddef>

namespace viewer {

class WorkMeter {
public:
    virtual ~WorkMeter() = default;
    // May throw to abandon the work; everything on the way out is RAII.
    virtual void charge(std::size_t bytes) = 0;
};

// Thrown by a ShareMeter whose share is spent. Not a std::exception, so
// that no reader takes it for a read that failed.
struct WorkOverShare {};

// A meter for one piece of work on a thread that runs many: charges pass
// until they would exceed `limit` bytes, then the work is abandoned with
// WorkOverShare (the caller does it again where it may take more).
class ShareMeter final : public WorkMeter {
public:
    explicit ShareMeter(std::size_t limit) : limit_(limit) {}
    void charge(std::size_t bytes) override {
        if (bytes > limit_ - charged_) throw WorkOverShare{};
        charged_ += bytes;
    }

private:
    std::size_t limit_;
    std::size_t charged_ = 0;
};

// Charges the calling thread's meter, if it has one.
void chargeWork(std::size_t bytes);

// Installs `meter` on the calling thread for the scope (null: no meter) and
// puts the previous one back after it.
class ScopedWorkMeter {
public:
    explicit ScopedWorkMeter(WorkMeter* meter);
    ScopedWorkMeter(const ScopedWorkMeter&) = delete;
    ScopedWorkMeter& operator=(const ScopedWorkMeter&) = delete;
    ~ScopedWorkMeter();

private:
    WorkMeter* previous_;
};

}  // namespace viewer
