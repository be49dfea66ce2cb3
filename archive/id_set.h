// Sets of image ids as the search combines them: ascending vectors, or the
// complement of one ("every image but these"), so that an excluded term never
// has to list every image to be subtracted from.
#pragma once

#include <cstdint>
#include <vector>

namespace viewer {

using Ids = std::vector<std::int64_t>;  // ascending, distinct

struct IdSet {
    Ids ids;
    bool complement = false;  // true: every image except `ids`

    static IdSet none() { return {}; }
    static IdSet all() { return {{}, true}; }
    bool empty() const { return !complement && ids.empty(); }
    bool contains(std::int64_t id) const;
};

IdSet unite(const IdSet& a, const IdSet& b);
IdSet intersect(const IdSet& a, const IdSet& b);
IdSet subtract(const IdSet& a, const IdSet& b);

}  // namespace viewer
