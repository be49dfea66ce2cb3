// The neighbours read before they are asked for, and the store that keeps
// them within their budget.
#include "browsing/read_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viewer {
namespace {

TEST(ReadAheadOrder, TheWayOfTravelFirstTwoAheadOneBehind) {
    struct Case {
        const char* why;
        std::size_t count;
        std::size_t shown;
        Travel travel;
        // Compared in order, as the sequence matters: nearest ahead, second ahead, then the one
        // behind. Neighbours outside the list are left out, not replaced: forward from 8 of 10 the
        // second would be 10, so only 9 and 7 remain.
        std::vector<std::size_t> want;
    };
    const Case cases[] = {
        {"forward in the middle", 10, 5, Travel::Forward, {6, 7, 4}},
        {"backward in the middle", 10, 5, Travel::Backward, {4, 3, 6}},
        {"forward near the end", 10, 8, Travel::Forward, {9, 7}},
        {"forward at the end", 10, 9, Travel::Forward, {8}},
        {"backward at the start", 10, 0, Travel::Backward, {1}},
        {"backward one from the start", 10, 1, Travel::Backward, {0, 2}},
        {"the only image", 1, 0, Travel::Forward, {}},
        {"shown outside the list", 3, 3, Travel::Forward, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(readAheadOrder(c.count, c.shown, c.travel), c.want) << c.why;
}

// The limit is inclusive: 60 + 40 fills 100 and is kept. One more byte is refused, and nothing
// already stored is evicted to make room.
TEST(ReadAheadStore, KeepsOnlyWhatFitsTheBudget) {
    ReadAheadStore<int> store;
    store.budgetBytes = 100;
    EXPECT_TRUE(storeEntry(store, u"a", 60, 1));
    EXPECT_TRUE(storeEntry(store, u"b", 40, 2));   // exactly the budget
    EXPECT_FALSE(storeEntry(store, u"c", 1, 3));   // one byte over
    EXPECT_FALSE(holdsPath(store, u"c"));
    EXPECT_EQ(storedBytes(store), 100u);
    // One larger than the whole budget is never kept, even alone.
    ReadAheadStore<int> empty;
    empty.budgetBytes = 100;
    EXPECT_FALSE(storeEntry(empty, u"huge", 101, 0));
    EXPECT_TRUE(empty.entries.empty());
}

// The old size must not count when the new one is weighed: 70 + 80 would exceed 100, yet the
// second store succeeds and leaves 80 bytes with the newer value.
TEST(ReadAheadStore, ReplacingAPathCountsItOnce) {
    ReadAheadStore<int> store;
    store.budgetBytes = 100;
    EXPECT_TRUE(storeEntry(store, u"a", 70, 1));
    EXPECT_TRUE(storeEntry(store, u"a", 80, 2));
    EXPECT_EQ(storedBytes(store), 80u);
    EXPECT_EQ(takeEntry(store, u"a"), 2);
}

TEST(ReadAheadStore, TakenEntriesLeaveAndUnwantedOnesAreDropped) {
    ReadAheadStore<int> store;
    store.budgetBytes = 1000;
    storeEntry(store, u"a", 10, 1);
    storeEntry(store, u"b", 10, 2);
    storeEntry(store, u"c", 10, 3);
    EXPECT_EQ(takeEntry(store, u"b"), 2);
    EXPECT_FALSE(takeEntry(store, u"b"));
    // Taking b has already removed its bytes. The wanted z was never stored and adds nothing, so
    // once a is dropped only the 10 bytes of c remain.
    keepOnly(store, {u"c", u"z"});
    EXPECT_FALSE(holdsPath(store, u"a"));
    EXPECT_TRUE(holdsPath(store, u"c"));
    EXPECT_EQ(storedBytes(store), 10u);
}

}  // namespace
}  // namespace viewer
