// Whether one image's texts answer a query: the exact rule every answer of
// the index is held to.
#pragma once

#include <string_view>

#include "archive/query.h"
#include "archive/search_fields.h"

namespace viewer {

// Whether `needle` (already A-Z folded) occurs in `haystack` with A-Z folded;
// every other byte compares exactly.
bool containsFolded(std::string_view haystack, std::string_view needle);
bool equalsFolded(std::string_view text, std::string_view folded);

bool termMatches(const QueryTerm& term, const SearchFieldsView& fields);
bool queryMatches(const Query& query, const SearchFieldsView& fields);
inline bool queryMatches(const Query& query, const SearchFields& fields) { return queryMatches(query, viewOf(fields)); }

}  // namespace viewer
