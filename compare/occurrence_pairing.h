// Pairs the keys of two lists by their occurrences in order: the k-th
// occurrence of a key in A with the k-th in B, as settings written twice and
// tags repeated in a prompt are compared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace viewer {

// Sorting B's positions by key (then position) keeps this a few
// allocations however many entries there are.
struct OccurrencePairing {
    const std::vector<std::u16string>& keysB;
    std::vector<std::size_t> sortedB;   // B's positions by key, then position
    std::vector<std::size_t> usedFrom;  // per place in sortedB that starts a run of one key: occurrences taken

    explicit OccurrencePairing(const std::vector<std::u16string>& keys) : keysB(keys), sortedB(keys.size()), usedFrom(keys.size(), 0) {
        for (std::size_t j = 0; j < sortedB.size(); ++j) sortedB[j] = j;
        std::stable_sort(sortedB.begin(), sortedB.end(), [&](std::size_t x, std::size_t y) { return keysB[x] < keysB[y]; });
    }

    // B's position paired with the next occurrence of `key` in A, or npos.
    std::size_t take(const std::u16string& key) {
        auto first = std::lower_bound(sortedB.begin(), sortedB.end(), key,
                                      [&](std::size_t j, const std::u16string& k) { return keysB[j] < k; });
        if (first == sortedB.end() || keysB[*first] != key) return std::u16string::npos;
        const std::size_t start = static_cast<std::size_t>(first - sortedB.begin());
        const std::size_t at = start + usedFrom[start];
        if (at >= sortedB.size() || keysB[sortedB[at]] != key) return std::u16string::npos;
        ++usedFrom[start];
        return sortedB[at];
    }
};

}  // namespace viewer
