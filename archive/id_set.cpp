#include "archive/id_set.h"

#include <algorithm>
#include <iterator>

namespace viewer {
namespace {

Ids setUnion(const Ids& a, const Ids& b) {
    Ids out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

Ids setIntersection(const Ids& a, const Ids& b) {
    Ids out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

Ids setDifference(const Ids& a, const Ids& b) {
    Ids out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

}  // namespace

bool IdSet::contains(std::int64_t id) const {
    return std::binary_search(ids.begin(), ids.end(), id) != complement;
}

// A set whose highest id is past this is asked as a set: its bits (8 MiB
// here) would cost more to fill than the walk saves.
constexpr std::int64_t kMostBits = std::int64_t{1} << 26;

IdBits::IdBits(const IdSet& set, std::int64_t highest) : set_(set) {
    if (highest < 0 || highest >= kMostBits) return;
    size_ = highest + 1;
    words_.assign(static_cast<std::size_t>((size_ + 63) / 64), set.complement ? ~std::uint64_t{0} : 0);
    for (const std::int64_t id : set.ids) {
        if (id < 0 || id >= size_) continue;
        const std::uint64_t bit = std::uint64_t{1} << (id & 63);
        std::uint64_t& word = words_[static_cast<std::size_t>(id) >> 6];
        word = set.complement ? word & ~bit : word | bit;
    }
}

// De Morgan over the listed parts: ¬A ∪ ¬B = ¬(A ∩ B), A ∪ ¬B = ¬(B \ A), and so on.
IdSet unite(const IdSet& a, const IdSet& b) {
    if (!a.complement && !b.complement) return {setUnion(a.ids, b.ids), false};
    if (a.complement && b.complement) return {setIntersection(a.ids, b.ids), true};
    if (a.complement) return {setDifference(a.ids, b.ids), true};
    return {setDifference(b.ids, a.ids), true};
}

IdSet intersect(const IdSet& a, const IdSet& b) {
    if (!a.complement && !b.complement) return {setIntersection(a.ids, b.ids), false};
    if (a.complement && b.complement) return {setUnion(a.ids, b.ids), true};
    if (a.complement) return {setDifference(b.ids, a.ids), false};
    return {setDifference(a.ids, b.ids), false};
}

IdSet subtract(const IdSet& a, const IdSet& b) {
    return intersect(a, IdSet{b.ids, !b.complement});
}

}  // namespace viewer
