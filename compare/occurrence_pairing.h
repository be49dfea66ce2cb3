// Pairs the keys of two lists by their occurrences in order: the k-th
// occurrence of a key in A with the k-th in B, as settings written twice and
// tags repeated in a prompt are compared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii_case.h"

namespace viewer {

// Setting keys compare exactly.
struct ExactKeyLess {
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a < b; }
};

// Tags compare with A to Z folded, without a folded copy of every tag.
struct AsciiFoldedKeyLess {
    bool operator()(std::u16string_view a, std::u16string_view b) const {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t x = lowerAsciiUnit(a[i]);
            const char16_t y = lowerAsciiUnit(b[i]);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

// B's positions sorted by key (then position) once: a few allocations
// however many entries there are. `keysB` must outlive the pairing.
template <typename Less>
struct OccurrencePairing {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    const std::vector<std::u16string_view>& keysB;
    Less less;
    std::vector<std::size_t> sortedB;   // B's positions by key, then position
    std::vector<std::size_t> usedFrom;  // per place in sortedB that starts a run of one key: occurrences taken

    explicit OccurrencePairing(const std::vector<std::u16string_view>& keys)
        : keysB(keys), sortedB(keys.size()), usedFrom(keys.size(), 0) {
        for (std::size_t j = 0; j < sortedB.size(); ++j) sortedB[j] = j;
        std::stable_sort(sortedB.begin(), sortedB.end(), [&](std::size_t x, std::size_t y) { return less(keysB[x], keysB[y]); });
    }

    bool same(std::u16string_view a, std::u16string_view b) const { return !less(a, b) && !less(b, a); }

    // B's position paired with the next occurrence of `key` in A, or kNone.
    std::size_t take(std::u16string_view key) {
        auto first = std::lower_bound(sortedB.begin(), sortedB.end(), key,
                                      [&](std::size_t j, std::u16string_view k) { return less(keysB[j], k); });
        if (first == sortedB.end() || !same(keysB[*first], key)) return kNone;
        const std::size_t start = static_cast<std::size_t>(first - sortedB.begin());
        const std::size_t at = start + usedFrom[start];
        if (at >= sortedB.size() || !same(keysB[sortedB[at]], key)) return kNone;
        ++usedFrom[start];
        return sortedB[at];
    }
};

}  // namespace viewer
