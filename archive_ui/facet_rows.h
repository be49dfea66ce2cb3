// What the archive window's "集計" page lists: a heading per kind, then its
// values with their counts, and the query term a click on a value adds.
// Portable, so it is tested natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/facets.h"

namespace viewer {

struct FacetRow {
    bool heading = false;
    std::u16string text;   // the kind's label, or the value as shown
    std::int64_t count = 0;
    std::u16string term;   // what a click adds to the query; empty for a heading
};

std::vector<FacetRow> facetRows(const std::vector<FacetList>& facets);

// lora:"detail tweaker", generator:NovelAI, size=832x1216: quoted when the
// query would otherwise split or misread it.
std::u16string facetTerm(ValueKind kind, std::u16string_view value);

// The query with `term` added as one more ANDed word.
std::u16string queryWithTerm(std::u16string_view query, std::u16string_view term);

// "書き出し中… 1,200 / 10,000 件", "12,345 件を書き出しました"
std::u16string exportProgressStatus(std::size_t done, std::size_t total);
std::u16string exportDoneStatus(std::size_t rows);

}  // namespace viewer
