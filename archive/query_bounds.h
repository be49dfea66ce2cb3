// A query's cost grows with its distinct terms, not its length: a term or an
// OR group repeated is kept once, and a query of too many distinct terms is
// refused before anything is looked up.
#pragma once

#include <cstddef>

#include "archive/query_terms.h"

namespace viewer {

// Each distinct term is at least one lookup; a pasted prompt has a few
// hundred words, and past this many the search would take seconds.
inline constexpr std::size_t kMaxDistinctTerms = 1000;

// Drops repeated terms within an OR group and repeated groups, keeping the
// first of each; raises std::runtime_error naming the limit when more than
// kMaxDistinctTerms distinct terms are left.
void boundQuery(Query& query);

}  // namespace viewer
