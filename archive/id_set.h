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

// The same membership as one bit per id up to the highest: a walk over every
// image asks it of each, where a binary search of 50,000 ids costs more than
// the row itself. Ids past the highest are asked of the set.
class IdBits {
public:
    IdBits(const IdSet& set, std::int64_t highest);
    bool contains(std::int64_t id) const {
        if (id >= 0 && id < size_) return (words_[static_cast<std::size_t>(id) >> 6] >> (id & 63)) & 1u;
        return set_.contains(id);
    }

private:
    const IdSet& set_;
    std::vector<std::uint64_t> words_;
    std::int64_t size_ = 0;
};

IdSet unite(const IdSet& a, const IdSet& b);
IdSet intersect(const IdSet& a, const IdSet& b);
IdSet subtract(const IdSet& a, const IdSet& b);

}  // namespace viewer
