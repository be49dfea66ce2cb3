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
