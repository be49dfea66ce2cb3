// The real listing under Wine: which entries are images, their order, a
// folder that cannot be listed, and the change notification on file names.
#include "browsing/folder_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace viewer {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
    fs::path path;
    TempFolder() {
        path = fs::temp_directory_path() / ("tarnwick-browse-" + std::to_string(GetCurrentProcessId()) + "-" +
                                            std::to_string(GetTickCount64()));
        fs::create_directories(path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::u16string text() const { return path.u16string(); }
    void touch(const std::u16string& name) const { std::ofstream(path / fs::path(name)) << "x"; }
};

TEST(ListImageFolder, ListsTheImagesDirectlyInTheFolderInNameOrder) {
    TempFolder folder;
    for (const std::u16string name : {u"img10.png", u"img2.PNG", u"B.webp", u"a.jpg", u"猫.jpeg", u"notes.txt",
                                      u"img1.png.bak", u"\U0001F600.png"}) {
        folder.touch(name);
    }
    // A folder named like an image, and an image inside a sub-folder, are not browsed.
    fs::create_directories(folder.path / "folder.png");
    fs::create_directories(folder.path / "sub");
    std::ofstream(folder.path / "sub" / "inner.png") << "x";

    const std::optional<std::vector<std::u16string>> have = listImageFolder(folder.text());
    ASSERT_TRUE(have);
    const std::vector<std::u16string> want = {u"a.jpg", u"B.webp", u"img2.PNG", u"img10.png", u"猫.jpeg",
                                              u"\U0001F600.png"};
    EXPECT_EQ(*have, want);
}

TEST(ListImageFolder, AnEmptyFolderIsAnEmptyListAndAMissingOneIsNone) {
    TempFolder folder;
    const auto empty = listImageFolder(folder.text());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(listImageFolder(folder.text() + u"\\missing"));
    // A file is not a folder.
    folder.touch(u"file.png");
    EXPECT_FALSE(listImageFolder(folder.text() + u"\\file.png"));
}

TEST(FolderWatch, SeesAFileAddedRenamedOrDeletedAndRearms) {
    TempFolder folder;
    folder.touch(u"one.png");
    FolderWatch watch = watchFolder(folder.text());
    ASSERT_TRUE(watch.notification) << "no change notification on a local folder";
    EXPECT_FALSE(folderChangedSince(watch));

    const auto waitForChange = [&] {
        // The notification travels through the Wine server: give it a moment.
        for (int i = 0; i < 100; ++i) {
            if (folderChangedSince(watch)) return true;
            Sleep(10);
        }
        return false;
    };
    folder.touch(u"two.png");
    EXPECT_TRUE(waitForChange()) << "added";
    Sleep(50);
    while (folderChangedSince(watch)) Sleep(20);  // the burst of one write may signal more than once
    EXPECT_FALSE(folderChangedSince(watch));

    fs::rename(folder.path / "two.png", folder.path / "three.png");
    EXPECT_TRUE(waitForChange()) << "renamed";
    while (folderChangedSince(watch)) Sleep(20);
    fs::remove(folder.path / "three.png");
    EXPECT_TRUE(waitForChange()) << "deleted";
}

TEST(FolderWatch, WithoutANotificationEveryCheckSaysChanged) {
    FolderWatch none = watchFolder(u"C:\\no such folder\\at all");
    EXPECT_FALSE(none.notification);
    EXPECT_TRUE(folderChangedSince(none));
    EXPECT_TRUE(folderChangedSince(none));
}

}  // namespace
}  // namespace viewer
