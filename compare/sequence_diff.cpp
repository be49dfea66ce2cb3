/*
 * Marks, in two id sequences, the elements that form a common subsequence. commonSubsequence drops
 * ids found on one side only and remembers where each remaining one came from; Search::solve then
 * marks equal ends, asks middle for a point to split at and recurses into both parts. Marks go
 * straight into the result through the references in Side. One step budget serves the whole
 * recursion: once it is spent nothing more is split, so the marks still pair up in order but may
 * be fewer than possible.
 */
#include "compare/sequence_diff.h"

#include <algorithm>
#include <cstddef>

namespace viewer {
namespace {

using Ids = std::vector<std::uint32_t>;

// One side of a sub-problem: ids[begin, end) of the reduced sequence, whose
// element i came from position origin[i] of the caller's sequence.
struct Side {
    const Ids& ids;
    const std::vector<std::size_t>& origin;
    std::vector<bool>& marks;
};

// Holds references to the caller's locals through its two sides, so it must not outlive the call
// that builds it.
struct Search {
    Side a;
    Side b;
    std::uint64_t stepsLeft;
    // Each call of middle overwrites both arrays; solve may recurse because it keeps only the
    // split point, never their contents.
    std::vector<std::ptrdiff_t> forward;   // Myers' V for the forward paths, reused
    std::vector<std::ptrdiff_t> backward;  // and for the reverse ones

    void markPair(std::size_t i, std::size_t j) {
        a.marks[a.origin[i]] = true;
        b.marks[b.origin[j]] = true;
    }

    // The common subsequence of a[a0, a1) and b[b0, b1).
    void solve(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
        while (a0 < a1 && b0 < b1 && a.ids[a0] == b.ids[b0]) markPair(a0++, b0++);
        while (a0 < a1 && b0 < b1 && a.ids[a1 - 1] == b.ids[b1 - 1]) markPair(--a1, --b1);
        if (a0 == a1 || b0 == b1) return;
        std::size_t x = 0, y = 0;
        if (!middle(a0, a1, b0, b1, x, y)) return;  // nothing in common, or out of budget
        solve(a0, a0 + x, b0, b0 + y);
        solve(a0 + x, a1, b0 + y, b1);
    }

    // Myers' bisection (the "middle snake"): a point (x, y) on an optimal
    // path through a[a0, a1) × b[b0, b1), found with O(N + M) memory.
    bool middle(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, std::size_t& splitX,
                std::size_t& splitY) {
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a1 - a0);
        const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(b1 - b0);
        // The two searches advance towards each other, so each needs at most half of the n + m
        // edits, rounded up.
        const std::ptrdiff_t maxD = (n + m + 1) / 2;
        const std::ptrdiff_t offset = maxD;
        const std::size_t length = static_cast<std::size_t>(2 * maxD + 2);
        forward.assign(length, -1);
        backward.assign(length, -1);
        // Round 0 reads diagonal 1 as its predecessor, so this 0 starts the path at x = 0. The -1
        // elsewhere means not reached yet.
        forward[offset + 1] = 0;
        backward[offset + 1] = 0;
        const std::ptrdiff_t delta = n - m;
        // An odd delta means an odd number of edits, so the paths first meet during a forward
        // step; with an even one they meet during a reverse step.
        const bool front = (delta % 2) != 0;
        std::ptrdiff_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        auto A = [&](std::ptrdiff_t i) { return a.ids[a0 + static_cast<std::size_t>(i)]; };
        auto B = [&](std::ptrdiff_t j) { return b.ids[b0 + static_cast<std::size_t>(j)]; };
        for (std::ptrdiff_t d = 0; d < maxD; ++d) {
            for (std::ptrdiff_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                // A step is one diagonal in one round; the run of equal ids followed below costs
                // nothing extra.
                if (stepsLeft == 0) return false;
                --stepsLeft;
                const std::ptrdiff_t k1off = offset + k1;
                // Extends whichever neighbour got further: from k1 + 1 x stays and an element of b
                // is skipped, from k1 - 1 an element of a is skipped.
                std::ptrdiff_t x1 = (k1 == -d || (k1 != d && forward[k1off - 1] < forward[k1off + 1]))
                                        ? forward[k1off + 1]
                                        : forward[k1off - 1] + 1;
                std::ptrdiff_t y1 = x1 - k1;
                while (x1 < n && y1 < m && A(x1) == B(y1)) ++x1, ++y1;
                forward[k1off] = x1;
                // A diagonal that left the grid is not visited again: past a's end trims the upper
                // diagonals, past b's end the lower ones.
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    // Reverse positions count from the ends, so the same diagonal has the number
                    // delta - k1 there, and x2 corresponds to n - x2.
                    const std::ptrdiff_t k2off = offset + delta - k1;
                    if (k2off >= 0 && k2off < static_cast<std::ptrdiff_t>(length) && backward[k2off] != -1 &&
                        x1 >= n - backward[k2off]) {
                        splitX = static_cast<std::size_t>(x1);
                        splitY = static_cast<std::size_t>(y1);
                        return true;
                    }
                }
            }
            for (std::ptrdiff_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                if (stepsLeft == 0) return false;
                --stepsLeft;
                const std::ptrdiff_t k2off = offset + k2;
                std::ptrdiff_t x2 = (k2 == -d || (k2 != d && backward[k2off - 1] < backward[k2off + 1]))
                                        ? backward[k2off + 1]
                                        : backward[k2off - 1] + 1;
                std::ptrdiff_t y2 = x2 - k2;
                while (x2 < n && y2 < m && A(n - x2 - 1) == B(m - y2 - 1)) ++x2, ++y2;
                backward[k2off] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const std::ptrdiff_t k1off = offset + delta - k2;
                    if (k1off >= 0 && k1off < static_cast<std::ptrdiff_t>(length) && forward[k1off] != -1) {
                        const std::ptrdiff_t x1 = forward[k1off];
                        // Recovers y from x - k. For a = {1, 2}, b = {2, 1}, offset is 2; at k2 =
                        // -1, k1off is 3 and x1 is 2, so y1 = 2 + 2 - 3 = 1 and the split is (2,
                        // 1).
                        const std::ptrdiff_t y1 = offset + x1 - k1off;
                        if (x1 >= n - x2) {
                            splitX = static_cast<std::size_t>(x1);
                            splitY = static_cast<std::size_t>(y1);
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    }
};

}  // namespace

CommonMarks commonSubsequence(const Ids& a, const Ids& b, std::uint64_t maxSteps) {
    CommonMarks marks;
    marks.inA.assign(a.size(), false);
    marks.inB.assign(b.size(), false);

    // An id the other side never holds cannot be common: leaving such ids
    // out first makes two texts with nothing in common a linear pass.
    std::uint32_t maxId = 0;
    for (std::uint32_t id : a) maxId = std::max(maxId, id);
    for (std::uint32_t id : b) maxId = std::max(maxId, id);
    // One byte for each value up to the largest id, so memory follows that id and not the sequence
    // lengths.
    std::vector<std::uint8_t> seen(a.empty() && b.empty() ? 0 : std::size_t{maxId} + 1, 0);
    for (std::uint32_t id : a) seen[id] |= 1;
    // Bit 1 stands for a and bit 2 for b, so 3 means both. With a = {5, 7, 5} and b = {7, 9} only
    // 7 stays, with origins 1 and 0.
    for (std::uint32_t id : b) seen[id] |= 2;

    Ids reducedA, reducedB;
    std::vector<std::size_t> originA, originB;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (seen[a[i]] == 3) reducedA.push_back(a[i]), originA.push_back(i);
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (seen[b[j]] == 3) reducedB.push_back(b[j]), originB.push_back(j);
    }
    Search search{{reducedA, originA, marks.inA}, {reducedB, originB, marks.inB}, maxSteps, {}, {}};
    search.solve(0, reducedA.size(), 0, reducedB.size());
    return marks;
}

}  // namespace viewer
