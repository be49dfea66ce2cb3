#include "core/live_resources.h"

#include <array>

namespace viewer {

std::atomic<int>& liveResourceCounter(LiveResource kind) {
    static std::array<std::atomic<int>, kLiveResourceKinds> counters{};
    return counters[static_cast<std::size_t>(kind)];
}

}  // namespace viewer
