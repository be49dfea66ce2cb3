// What the full-text tables say of a query before any image row is read: the
// images that surely match and those the exact rule (archive/match.h) must
// decide. Each distinct lookup is made once, the clauses in order of how few
// images they are likely to leave, and no lookup is made that would cost more
// than sifting the candidates already left.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/id_set.h"
#include "archive/query.h"

namespace viewer {

// A lookup read whole, or known to give at least `atLeast` rows.
struct LookupRows {
    Ids ids;
    bool complete = false;
    std::int64_t atLeast = 0;
};

struct SearchContext {
    sqlite3* db = nullptr;
    std::int64_t images = 0;  // about how many images the index holds (the highest id)
    std::map<std::pair<int, std::string>, LookupRows> lookups;  // by table and match expression
};

// Inside the search's read transaction.
SearchContext searchContext(sqlite3* db);

// One clause's place in the plan: how many images it is likely to leave and
// how many rows its lookups would read.
struct ClausePlan {
    const QueryClause* clause = nullptr;
    std::int64_t estimate = 0;  // images it may leave; exact when `known`
    bool known = false;         // every lookup it needs is read already
    bool narrows = false;       // false: any image may answer it
    std::size_t characters = 0; // its shortest term's
};

// The clauses in the order they are looked up: those that narrow, the ones
// known to be rare by their counts, then the common ones longest term first,
// then those that do not narrow.
std::vector<ClausePlan> planClauses(SearchContext& context, const Query& query);

struct Candidates {
    IdSet sure;   // match without a look at their fields
    IdSet maybe;  // disjoint from `sure`; the exact rule decides each
};

Candidates candidatesFor(SearchContext& context, const std::vector<ClausePlan>& plan);

}  // namespace viewer
