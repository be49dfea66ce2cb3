// The place kept across a refresh of the same query: found by path in the
// new rows, whatever moved, and looked for again while rows are still to come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_ui/kept_place.h"

namespace viewer {
namespace {

std::vector<SearchHit> rowsOf(std::initializer_list<const char*> paths) {
    std::vector<SearchHit> rows;
    std::int64_t id = 1;
    for (const char* path : paths) rows.push_back({id++, path, 0});
    return rows;
}

TEST(KeptPlace, IsFoundByPathInTheNewRows) {
    const std::vector<SearchHit> before = rowsOf({"a", "b", "c", "d", "e"});
    RowPlace was;
    was.focused = 3;
    was.selected = {1, 3};
    was.top = 2;
    was.topOffset = -40;
    const KeptPlace kept = keepPlace(was, before);

    struct Case {
        const char* name;
        std::vector<SearchHit> rows;
        bool allRows;
        int focused;
        std::vector<int> selected;
        int top;
        bool settled;
    };
    const Case cases[] = {
        {"the same rows", before, true, 3, {1, 3}, 2, true},
        {"a new row first", rowsOf({"n", "a", "b", "c", "d", "e"}), true, 4, {2, 4}, 3, true},
        {"rows reordered", rowsOf({"d", "c", "b", "a"}), true, 0, {0, 2}, 1, true},
        // Gone: its focus and selection go with it; nothing else is chosen in its stead.
        {"the focused image gone", rowsOf({"a", "b", "c", "e"}), true, -1, {1}, 2, true},
        {"the top row gone", rowsOf({"a", "b", "d", "e"}), true, 2, {1, 2}, -1, true},
        // The first page only: what is not there yet is looked for in the rest.
        {"a first page without them", rowsOf({"x", "y"}), false, -1, {}, -1, false},
        {"a first page with them all", rowsOf({"c", "d", "b"}), false, 1, {1, 2}, 0, true},
        {"no rows at all", {}, true, -1, {}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FoundPlace found = findPlace(kept, c.rows, c.allRows);
        EXPECT_EQ(found.place.focused, c.focused);
        EXPECT_EQ(found.place.selected, c.selected);
        EXPECT_EQ(found.place.top, c.top);
        EXPECT_EQ(found.place.topOffset, c.top >= 0 ? -40 : 0);
        EXPECT_EQ(found.settled, c.settled);
    }
}

TEST(KeptPlace, NothingChosenStartsAtTheFirstRowAsANewQueryDoes) {
    const std::vector<SearchHit> rows = rowsOf({"a", "b"});
    RowPlace nothing;
    nothing.top = 1;
    const FoundPlace found = findPlace(keepPlace(nothing, rows), rowsOf({"n", "a", "b"}), true);
    EXPECT_EQ(found.place.focused, 0);
    EXPECT_EQ(found.place.selected, std::vector<int>{0});
    EXPECT_EQ(found.place.top, 2) << "the scroll is kept all the same";

    const RowPlace first = firstPlace(rows.size());
    EXPECT_EQ(first.focused, 0);
    EXPECT_EQ(first.selected, std::vector<int>{0});
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(firstPlace(0).focused, -1);
    EXPECT_TRUE(firstPlace(0).selected.empty());
}

// Indices past the rows a view had (a stale selection) keep nothing.
TEST(KeptPlace, RowsPastTheEndKeepNothing) {
    RowPlace was;
    was.focused = 7;
    was.selected = {0, 7};
    was.top = 9;
    const KeptPlace kept = keepPlace(was, rowsOf({"a", "b"}));
    EXPECT_FALSE(kept.focused);
    EXPECT_EQ(kept.selected, std::vector<std::string>{"a"});
    EXPECT_FALSE(kept.top);
}

}  // namespace
}  // namespace viewer
