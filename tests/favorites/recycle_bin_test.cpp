#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "favorites/favorite_path.h"
#include "favorites/favorite_save.h"
#include "favorites/win32_files.h"
#include "link_fixture.h"
#include "temp_folder.h"

namespace viewer {
namespace {

using test::raisesMessage;
using test::treeOf;
using test::writeBytes;
using Tree = std::vector<std::string>;
namespace fs = std::filesystem;

// The shell's file operation needs a single-threaded apartment, as on the
// program's user-interface thread.
class RecycleBin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
    test::TempFolder root;
};

Favorite savedIn(const test::TempFolder& root, const std::u16string& name) {
    Favorite f = newFavorite();
    f.name = name;
    return saveFavorite(root.text(), f, false);
}

TEST_F(RecycleBin, MovesTheFileToTheTrashAndNothingElse) {
    // Wine's trash is $XDG_DATA_HOME/Trash; ctest points it into the build
    // folder so that no file ends up in the trash of the person running this.
    const std::u16string trash = test::windowsPathFromEnvironment("TARNWICK_TEST_TRASH");
    if (trash.empty()) GTEST_SKIP() << "TARNWICK_TEST_TRASH is not set; run through ctest";
    // A name no other run uses, so the trash entry is ours to remove.
    const std::u16string name = u"recycled-" + toWide(std::to_string(GetCurrentProcessId())) + u"-" +
                                toWide(std::to_string(GetTickCount64()));
    const Favorite f = savedIn(root, name);
    savedIn(root, u"kept");
    ASSERT_NO_THROW(moveFavoriteToRecycleBin(root.text(), f, nullptr));
    EXPECT_EQ(treeOf(root.path()), Tree{"kept.json"});

    const fs::path trashed = fs::path(trash) / "files" / fs::path(name + u".json");
    const fs::path info = fs::path(trash) / "info" / fs::path(name + u".json.trashinfo");
    EXPECT_TRUE(fs::is_regular_file(trashed)) << "the file was deleted instead of moved to the trash";
    std::error_code ignored;
    fs::remove(trashed, ignored);
    fs::remove(info, ignored);
}

TEST_F(RecycleBin, MissingFileIsReportedAsNotMoved) {
    Favorite f = newFavorite();
    f.name = u"gone";
    f.path = root / u"gone.json";
    savedIn(root, u"kept");
    EXPECT_TRUE(raisesMessage([&] { moveFavoriteToRecycleBin(root.text(), f, nullptr); }, kRecycleFailedMessage));
    EXPECT_EQ(treeOf(root.path()), Tree{"kept.json"});
}

TEST_F(RecycleBin, RefusesOldTemplatesAndUnreadableEntriesBeforeTheShell) {
    Favorite oldTemplate = savedIn(root, u"template");
    oldTemplate.isOldTemplate = true;
    EXPECT_TRUE(raisesMessage([&] { moveFavoriteToRecycleBin(root.text(), oldTemplate, nullptr); }, kCannotDeleteMessage));
    Favorite unreadable = savedIn(root, u"unreadable");
    unreadable.loadError = u"お気に入りJSONを読み取れません。";
    EXPECT_TRUE(raisesMessage([&] { moveFavoriteToRecycleBin(root.text(), unreadable, nullptr); }, kCannotDeleteMessage));
    EXPECT_EQ(treeOf(root.path()), (Tree{"template.json", "unreadable.json"}));
}

TEST_F(RecycleBin, RefusesFilesOutsideTheFolder) {
    test::TempFolder elsewhere;
    writeBytes(elsewhere.path() / "x.json", "{}");
    Favorite outside = newFavorite();
    outside.name = u"x";
    outside.path = elsewhere / u"x.json";
    EXPECT_TRUE(raisesMessage([&] { moveFavoriteToRecycleBin(root.text(), outside, nullptr); }, kOutsideFavoritesMessage));
    EXPECT_EQ(treeOf(elsewhere.path()), Tree{"x.json"});
}

}  // namespace
}  // namespace viewer
