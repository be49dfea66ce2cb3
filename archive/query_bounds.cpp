/*
 * Rewrites a query in place without its repeats, using ordered sets of terms to recognise them and
 * to count the distinct terms across all groups.
 */
#include "archive/query_bounds.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace viewer {
namespace {

constexpr const char* kTooManyTermsMessage = "検索語が多すぎます。異なる検索語は 1,000 個までです。";

}  // namespace

void boundQuery(Query& query) {
    std::set<QueryTerm> distinct;
    std::set<std::vector<QueryTerm>> groups;  // each group's terms, sorted
    std::vector<QueryClause> kept;
    for (QueryClause& clause : query.allOf) {
        std::set<QueryTerm> inGroup;
        std::vector<QueryTerm> terms;
        for (QueryTerm& term : clause.anyOf) {
            // The set takes a copy, so the term can still be moved out afterwards.
            if (inGroup.insert(term).second) terms.push_back(std::move(term));
        }
        // Sorted terms are compared, so `b OR a` repeats `a OR b`.
        if (!groups.emplace(inGroup.begin(), inGroup.end()).second) continue;
        distinct.insert(inGroup.begin(), inGroup.end());
        if (distinct.size() > kMaxDistinctTerms) throw std::runtime_error(kTooManyTermsMessage);
        clause.anyOf = std::move(terms);
        kept.push_back(std::move(clause));
    }
    query.allOf = std::move(kept);
}

}  // namespace viewer
