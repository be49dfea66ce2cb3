// The chosen view of the results, kept in the index with the folders.
#include <gtest/gtest.h>

#include "archive/archive_db.h"
#include "archive_ui/view_setting.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

TEST(ViewSetting, TheGridUntilTheListIsChosenAndTheChoiceStaysInTheIndex) {
    test::TempDir dir;
    const std::string path = (dir.path() / "archive.sqlite").string();
    // No index yet: nothing can be kept, and the caller is told so.
    EXPECT_FALSE(keepResultsView(path, ResultsView::List));
    {
        ArchiveDb index = openArchiveForIndex(path, nullptr);
        EXPECT_EQ(keptResultsView(index), ResultsView::Grid);
    }
    EXPECT_TRUE(keepResultsView(path, ResultsView::List));
    {
        ArchiveDb index = openArchiveForSearch(path);
        EXPECT_EQ(keptResultsView(index), ResultsView::List);
        Statement row(index.db.get(), "SELECT value FROM window_setting WHERE key = 'view'");
        ASSERT_TRUE(row.step());
        EXPECT_EQ(row.blob(0), "list");
    }
    EXPECT_TRUE(keepResultsView(path, ResultsView::Grid));
    ArchiveDb index = openArchiveForIndex(path, nullptr);
    EXPECT_EQ(keptResultsView(index), ResultsView::Grid);
    // A value that is none of ours reads as the default.
    execute(index.db.get(), "UPDATE window_setting SET value = 'mosaic' WHERE key = 'view'");
    EXPECT_EQ(keptResultsView(index), ResultsView::Grid);
}

}  // namespace
}  // namespace viewer
