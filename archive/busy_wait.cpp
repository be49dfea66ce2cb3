#include "archive/busy_wait.h"

#include <thread>

namespace viewer {
namespace {

// Short steps, so that a stop is seen within a fraction of a second and the
// other writer's commit is taken up soon after it happens.
constexpr std::chrono::milliseconds kBusyStep{20};

int onBusy(void* arg, int count) {
    auto& state = *static_cast<BusyState*>(arg);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        state.started = now;
        state.told = false;
    }
    if (state.wait.stop && state.wait.stop->load()) return 0;
    const auto waited = now - state.started;
    if (state.wait.giveUpAfter.count() > 0 && waited >= state.wait.giveUpAfter) return 0;
    if (!state.told && waited >= state.wait.noticeAfter) {
        state.told = true;
        if (state.wait.notice) state.wait.notice(kBusyWaitingMessage);
    }
    std::this_thread::sleep_for(kBusyStep);
    return 1;
}

}  // namespace

void installBusyWait(sqlite3* db, BusyState& state) { sqlite3_busy_handler(db, onBusy, &state); }

}  // namespace viewer
