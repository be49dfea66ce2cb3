// Where the user is in the results, kept by path across a refresh of the
// same query (an update, the rest of the rows arriving): the focused image,
// the selected ones and the first row shown stay where they are, whichever
// view shows them. Portable, so that the rule is tested natively.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_search.h"

namespace viewer {

// A place in the rows shown, by row index; -1 for none.
struct RowPlace {
    int focused = -1;
    std::vector<int> selected;  // ascending
    // The first row shown, partly or whole; -1: the focused row is brought
    // into view, or the first row when none is focused.
    int top = -1;
    int topOffset = 0;  // where that row's top is from the view's top, in pixels
};

// The same place by the images' stored paths.
struct KeptPlace {
    std::optional<std::string> focused;
    std::vector<std::string> selected;
    std::optional<std::string> top;
    int topOffset = 0;
};

KeptPlace keepPlace(const RowPlace& place, std::span<const SearchHit> rows);

// The place of a query's first rows: its first row focused, selected and on top.
RowPlace firstPlace(std::size_t rows);

struct FoundPlace {
    RowPlace place;
    // Every kept image was found, or `allRows` said no more rows will come:
    // the kept place is not looked for again.
    bool settled = false;
};

// The kept place in new rows. An image not among them loses its focus or
// selection; when nothing was chosen the first row is focused and selected.
FoundPlace findPlace(const KeptPlace& kept, std::span<const SearchHit> rows, bool allRows);

}  // namespace viewer
