// The longest common subsequence of two sequences of ids, found in bounded
// time: the common ends are taken first, ids the other side lacks are set
// aside, and Myers' linear-space search runs on what is left within a budget.
#pragma once

#include <cstdint>
#include <vector>

namespace viewer {

// Myers' search gives up past this many steps of its inner loops and reports
// the part it is working on as all removed and all added: a result that is
// longer than it could be, but the time of two huge texts stays near a second.
inline constexpr std::uint64_t kMaxDiffSteps = 150'000'000;

struct CommonMarks {
    std::vector<bool> inA;  // per element of a: part of the common subsequence
    std::vector<bool> inB;  // per element of b, paired in order with inA's
};

CommonMarks commonSubsequence(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                              std::uint64_t maxSteps = kMaxDiffSteps);

}  // namespace viewer
