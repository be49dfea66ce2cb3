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
