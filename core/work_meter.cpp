/*
 * Routes each charge to the meter current on the calling thread.
 */
#include "core/work_meter.h"

namespace viewer {
namespace {

thread_local WorkMeter* currentMeter = nullptr;

}  // namespace

void chargeWork(std::size_t bytes) {
    if (currentMeter) currentMeter->charge(bytes);
}

ScopedWorkMeter::ScopedWorkMeter(WorkMeter* meter) : previous_(currentMeter) { currentMeter = meter; }

// Scopes must end in reverse order, on the thread that opened them.
ScopedWorkMeter::~ScopedWorkMeter() { currentMeter = previous_; }

}  // namespace viewer
