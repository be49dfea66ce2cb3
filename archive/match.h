// Whether one image's texts answer a query: the exact rule every answer of
// the index is held to.
#pragma once

#include <string_view>

#include "archive/image_values.h"
#include "archive/query.h"
#include "archive/search_fields.h"

namespace viewer {

// Whether `needle` (already A-Z folded) occurs in `haystack` with A-Z folded;
// every other byte compares exactly.
bool containsFolded(std::string_view haystack, std::string_view needle);
bool equalsFolded(std::string_view text, std::string_view folded);

// Whether a number lies in the term's range.
bool inRange(const QueryTerm& term, double value);

// `values` are the image's values (imageValuesOf, or as the index keeps them);
// only the value terms (isValueTerm) look at them.
bool termMatches(const QueryTerm& term, const SearchFieldsView& fields, const ImageValues& values);
bool queryMatches(const Query& query, const SearchFieldsView& fields, const ImageValues& values);
bool queryAsksForValues(const Query& query);

// For an image read without error: its values derived from the fields alone
// (a NovelAI image's "Source" model is not among them).
bool queryMatches(const Query& query, const SearchFieldsView& fields);
inline bool queryMatches(const Query& query, const SearchFields& fields) { return queryMatches(query, viewOf(fields)); }

}  // namespace viewer
