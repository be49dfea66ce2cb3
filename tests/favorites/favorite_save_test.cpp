/*
 * Exercises saving favorites to disk, comparing the returned record, the raised message and the
 * files left behind. Tests build a record with memo(), save it into a temporary folder or a
 * prepared link fixture, then compare the folder listing, and often the file's bytes, with what
 * should remain. The record's path names the file it was last saved to, while its name and
 * category give the target, so a difference between the two is what turns a save into a rename or
 * move. Failure tests rely on one order: check, write a temporary file, move it over the target,
 * and only then remove the old file.
 */
#include "favorites/favorite_save.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "favorites/favorite_file.h"
#include "favorites/favorite_path.h"
#include "favorites/library_scan.h"
#include "favorites/win32_files.h"
#include "link_fixture.h"
#include "tests/favorites/folder_contents.h"

namespace viewer {
namespace {

using test::fixturePath;
using test::messageOf;
using test::readBytes;
using test::treeOf;
using test::writeBytes;
using Tree = std::vector<std::string>;
namespace fs = std::filesystem;

// Builds an unsaved record and sets no path, so saving it creates a file. Tests that rename or
// save again must go on with the record a save returned, since that one carries the path.
Favorite memo(std::u16string name = u"memo", std::u16string category = {}) {
    Favorite f = newFavorite();
    f.name = std::move(name);
    f.category = std::move(category);
    f.prompt = u"masterpiece, cat";
    f.negative = u"lowres";
    return f;
}

// Reads what a save left on disk back the way the scan would.
Favorite onDisk(const std::u16string& path) { return readFavoriteFile(path); }

// Holds a file open the way another program might: reading allowed, neither
// deleting nor renaming over it.
UniqueHandle holdOpen(const std::u16string& path) {
    // Sharing only reads makes a later delete of the file, or a move over it, fail until this
    // handle closes. OPEN_EXISTING keeps a missing file an error instead of creating one, so
    // callers assert the handle first.
    return UniqueHandle(CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(SaveFavorite, NewFavoriteInANewCategoryCreatesFolderAndFileOnly) {
    test::TempDir root;
    const Favorite saved = saveFavorite(root.text(), memo(u"memo", u"people"), false);
    // The listing marks folders with a trailing slash and would show a leftover temporary file as
    // an extra entry, so an exact match also proves the cleanup.
    EXPECT_EQ(treeOf(root.path()), (Tree{"people/", "people/memo.json"}));
    EXPECT_EQ(saved.path, root.file(u"people/memo.json"));
    // A timestamp such as 2000-01-01T00:00:00Z has 20 units: 10 for the date, the T, 8 for the
    // time and the Z.
    EXPECT_EQ(saved.created.size(), 20u);
    // Both fields must come from one reading of the clock; two readings could fall on either side
    // of a second and differ.
    EXPECT_EQ(saved.created, saved.updated);
    EXPECT_EQ(readBytes(root.path() / "people" / "memo.json"), toUtf8(favoriteToJson(saved)));
}

TEST(SaveFavorite, WritesTheExactOneLineDocument) {
    test::TempDir root;
    Favorite f = memo();
    f.prompt = u"a\r\nb\rc\t\"q\" \\ / é猫 \u001B";
    f.negative = u"";
    f.originType = u"generated";
    f.originLabel = u"生成後";
    f.originImage = u"C:\\images\\cat.png";
    const Favorite saved = saveFavorite(root.text(), f, false);
    // The returned record holds the normalised text, not the text passed in, so it agrees with the
    // file.
    EXPECT_EQ(saved.prompt, u"a\nb\rc\t\"q\" \\ / é猫 \u001B");
    // Inside the raw literals a backslash stands for itself, so \n here is the two-character JSON
    // escape. Only the last piece is an ordinary literal, and its \n is the real line end that
    // closes the document. The two times are taken from the returned record because they cannot be
    // known beforehand.
    const std::string want = std::string(R"({"version":1,"kind":"prompt","prompt":"a\nb\rc\t\"q\" \\ / é猫 \u001b","negative":"",)") +
                             R"("origin":{"type":"generated","label":"生成後","image":"C:\\images\\cat.png"},"created":")" +
                             toUtf8(saved.created) + R"(","updated":")" + toUtf8(saved.updated) + "\"}\n";
    EXPECT_EQ(readBytes(root.path() / "memo.json"), want);
}

TEST(SaveFavorite, NamesBecomeFileNamesOnlyUnderTheNameRule) {
    test::TempDir root;
    const std::u16string longest(100, u'n');
    struct Case {
        std::u16string name;
        bool saved;
    };
    // The limit counts the name without its extension: 100 units pass and 101 fail. Device names
    // are refused in any case and also with a suffix, as in NUL.backup. The full-width letters are
    // different characters from CON, and COM10 has one digit too many to be a device. A trailing
    // dot is refused because Windows drops it from file names.
    const Case cases[] = {
        {longest, true},       {longest + u"n", false}, {u"con", false}, {u"Lpt1", false},
        {u"NUL.backup", false}, {u"ＣＯＮ", true},       {u"COM10", true}, {u"memo.", false},
    };
    Tree want;
    for (const Case& c : cases) {
        if (c.saved) {
            const Favorite saved = saveFavorite(root.text(), memo(c.name), false);
            // The document has no name field, so the name read back can only come from the file
            // name.
            EXPECT_EQ(onDisk(saved.path).name, c.name);
            want.push_back(toUtf8(c.name) + ".json");
        } else {
            EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), memo(c.name), false); }), kInvalidNameMessage) << toUtf8(c.name);
        }
    }
    // The names were collected in table order, while the listing is sorted by bytes: COM10, then
    // the run of n, then the full-width name, whose UTF-8 bytes are above ASCII.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(treeOf(root.path()), want);
}

TEST(SaveFavorite, SavingAgainKeepsCreatedAndReplacesTheFile) {
    test::TempDir root;
    Favorite first = saveFavorite(root.text(), memo(), false);
    // Backdating both times makes the outcome certain: two real saves can fall within one second,
    // and then an updated time that was set anew would look unchanged.
    first.created = u"2000-01-01T00:00:00Z";
    first.updated = u"2000-01-01T00:00:00Z";
    first.prompt = u"edited";
    const Favorite second = saveFavorite(root.text(), first, false);
    EXPECT_EQ(second.created, u"2000-01-01T00:00:00Z");
    EXPECT_NE(second.updated, u"2000-01-01T00:00:00Z");
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json"}));
    EXPECT_EQ(onDisk(second.path).prompt, u"edited");
    EXPECT_EQ(onDisk(second.path).created, u"2000-01-01T00:00:00Z");
}

TEST(SaveFavorite, RenameWritesTheNewFileAndRemovesTheOld) {
    test::TempDir root;
    Favorite f = saveFavorite(root.text(), memo(), false);
    // Only the name changes; the path still says memo.json, and that is how the save knows which
    // old file to remove.
    f.name = u"memo2";
    const Favorite renamed = saveFavorite(root.text(), f, false);
    EXPECT_EQ(renamed.path, root.file(u"memo2.json"));
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo2.json"}));
}

TEST(SaveFavorite, MovingToTheTopLevelLeavesTheEmptyCategoryFolder) {
    test::TempDir root;
    Favorite f = saveFavorite(root.text(), memo(u"memo", u"people"), false);
    // An empty category means the favorites folder itself. The folder left behind stays even when
    // it is empty.
    f.category.clear();
    const Favorite moved = saveFavorite(root.text(), f, false);
    EXPECT_EQ(moved.path, root.file(u"memo.json"));
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json", "people/"}));
}

TEST(SaveFavorite, ChangingOnlyTheCaseOfTheNameIsTheSameFile) {
    test::TempDir root;
    Favorite f = saveFavorite(root.text(), memo(), false);
    f.name = u"MEMO";
    f.prompt = u"case";
    const Favorite saved = saveFavorite(root.text(), f, false);
    // The path takes the new spelling although the target is the file the record already has, so
    // overwrite=false raises no duplicate message, and the step that removes an old file must not
    // run: it would delete what was just saved.
    EXPECT_EQ(saved.path, root.file(u"MEMO.json"));
    const Tree tree = treeOf(root.path());
    // Counts entries instead of comparing spelling, so the test does not depend on which case the
    // folder entry ends up with.
    ASSERT_EQ(tree.size(), 1u) << "nothing deleted, nothing doubled";
    EXPECT_EQ(onDisk(root.file(u"memo.json")).prompt, u"case");
}

TEST(SaveFavorite, ReplacesAnotherFavoriteOnlyWhenAgreed) {
    test::TempDir root;
    Favorite f = saveFavorite(root.text(), memo(), false);
    saveFavorite(root.text(), memo(u"memo2"), false);
    const std::string other = readBytes(root.path() / "memo2.json");
    const std::string own = readBytes(root.path() / "memo.json");
    f.name = u"memo2";
    f.prompt = u"edited";
    // The target exists and is not the record's own file, so without agreement the save stops
    // before either file changes.
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), f, false); }), kDuplicateNameMessage);
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json", "memo2.json"}));
    EXPECT_EQ(readBytes(root.path() / "memo2.json"), other);
    EXPECT_EQ(readBytes(root.path() / "memo.json"), own);

    const Favorite saved = saveFavorite(root.text(), f, true);
    // Agreement replaces memo2.json, and because this is still a rename, memo.json goes too: two
    // favorites become one.
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo2.json"}));
    EXPECT_EQ(onDisk(saved.path).prompt, u"edited");
}

TEST(SaveFavorite, RefusesReadOnlyEntriesInvalidRecordsAndBadTextBeforeTouchingDisk) {
    test::TempDir root;
    Favorite oldTemplate = memo();
    oldTemplate.isOldTemplate = true;
    // Overwriting is agreed here and in the next case to show that agreement does not lift the
    // read-only rule.
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), oldTemplate, true); }), kReadOnlyEntryMessage);
    Favorite unreadable = memo();
    unreadable.loadError = u"お気に入りJSONを読み取れません。";
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), unreadable, true); }), kReadOnlyEntryMessage);
    // From here on the records name a category, so a folder created before the checks had finished
    // would show in the final listing.
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), memo(u"con", u"people"), false); }), kInvalidNameMessage);
    Favorite kind = memo(u"memo", u"people");
    kind.kind = u"Full";
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), kind, false); }), kInvalidKindMessage);
    Favorite surrogate = memo(u"memo", u"people");
    surrogate.negative = u"cat";
    // A high surrogate without its low half has no UTF-8 form, so the text is refused rather than
    // written altered.
    surrogate.negative += u'\xD83D';
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), surrogate, false); }), kInvalidTextForSaveMessage);
    EXPECT_EQ(treeOf(root.path()), Tree{}) << "no category folder, no temporary file";
}

TEST(SaveFavorite, RefusesACurrentFileOutsideTheFolderOrWithAnUpperCaseExtension) {
    test::TempDir folder;
    writeBytes(folder.path() / "fav" / "Memo.JSON", "{\"x\":1}");
    writeBytes(folder.path() / "elsewhere.json", "{\"x\":2}");
    // The favorites folder is a subfolder here, so that elsewhere.json can be a real file just
    // outside it.
    const std::u16string root = folder.file(u"fav");
    // The scan lists Memo.JSON, but neither saving nor deleting it is allowed.
    std::vector<Favorite> list = scanLibrary(root, u"");
    ASSERT_EQ(list.size(), 1u);
    Favorite upper = memo(u"Memo");
    upper.path = folder.file(u"fav/Memo.JSON");
    // The current file is checked as well as the target: the target Memo.json would be acceptable,
    // but the .JSON file that the save would have to remove is not.
    EXPECT_EQ(messageOf([&] { saveFavorite(root, upper, true); }), kOutsideFavoritesMessage);
    EXPECT_EQ(messageOf([&] { moveFavoriteToRecycleBin(root, upper, nullptr); }), kOutsideFavoritesMessage);
    Favorite outside = memo();
    outside.path = folder.file(u"elsewhere.json");
    EXPECT_EQ(messageOf([&] { saveFavorite(root, outside, true); }), kOutsideFavoritesMessage);
    EXPECT_EQ(treeOf(folder.path()), (Tree{"elsewhere.json", "fav/", "fav/Memo.JSON"}));
    EXPECT_EQ(readBytes(folder.path() / "fav" / "Memo.JSON"), "{\"x\":1}");
}

TEST(SaveFavorite, LeftoverTemporaryFileOfTheSameNameIsNotTouched) {
    test::TempDir root;
    const std::u16string target = root.file(u"memo.json");
    // Foretells the number the next save will use, so no other save may run between this line and
    // the one under test. If the counter stands at 4, the leftover ends in -5.
    const std::uint32_t next = lastFavoriteSaveCounter() + 1;
    const std::u16string leftover = temporaryFavoritePath(target, GetCurrentProcessId(), next);
    EXPECT_EQ(leftover, target + u".tmp-" + toWide(std::to_string(GetCurrentProcessId())) + u"-" + toWide(std::to_string(next)));
    writeBytes(fs::path(leftover), "left by an earlier run");
    const std::string leftoverName = toUtf8(pathFileName(leftover));

    // The temporary file must be created as new; opening an existing one would destroy content
    // this save does not own.
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), memo(), false); }), kTemporaryFileMessage);
    EXPECT_EQ(treeOf(root.path()), Tree{leftoverName});
    EXPECT_EQ(readBytes(fs::path(leftover)), "left by an earlier run");
    // A failed save uses up its number as well. Otherwise a retry would meet the same leftover for
    // ever.
    EXPECT_EQ(lastFavoriteSaveCounter(), next);

    // The next save takes the next number and succeeds.
    saveFavorite(root.text(), memo(), false);
    EXPECT_EQ(lastFavoriteSaveCounter(), next + 1);
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json", leftoverName}));
    EXPECT_EQ(readBytes(fs::path(leftover)), "left by an earlier run");
}

TEST(SaveFavorite, TargetThatIsAFolderSurvivesAndLeavesNoTemporaryFile) {
    test::TempDir root;
    writeBytes(root.path() / "memo.json" / "inside.txt", "x");
    // A folder holding the name counts as a duplicate. With agreement the save goes on to the
    // move, which cannot replace a folder, so the message changes to the general failure.
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), memo(), false); }), kDuplicateNameMessage);
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), memo(), true); }), kSaveFailedMessage);
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json/", "memo.json/inside.txt"}));
}

TEST(SaveFavorite, FailedMoveKeepsTheOldFileAndRemovesTheTemporaryOne) {
    test::TempDir root;
    Favorite f = saveFavorite(root.text(), memo(), false);
    const std::string before = readBytes(root.path() / "memo.json");
    f.prompt = u"never written";
    {
        // The inner scope closes the handle before the folder is examined. While it is open the
        // temporary file can still be written, and it is the move over memo.json that fails.
        const UniqueHandle held = holdOpen(f.path);
        ASSERT_TRUE(held);
        EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), f, false); }), kSaveFailedMessage);
    }
    // The temporary file must be cleaned up on this path too, or it would be listed beside
    // memo.json.
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json"}));
    EXPECT_EQ(readBytes(root.path() / "memo.json"), before);
}

TEST(SaveFavorite, RenameWhoseMoveFailsKeepsTheOldFileByteForByte) {
    test::TempDir root;
    const Favorite original = saveFavorite(root.text(), memo(), false);
    const std::string before = readBytes(root.path() / "memo.json");
    // A folder has the new name; even with the overwrite agreed the move fails.
    writeBytes(root.path() / "memo2.json" / "inside.txt", "x");
    Favorite renamed = original;
    renamed.name = u"memo2";
    renamed.prompt = u"renamed";
    EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), renamed, true); }), kSaveFailedMessage);
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json", "memo2.json/", "memo2.json/inside.txt"}));
    // The old file may go only once the new one is in place; removing it first would lose the
    // favorite here.
    EXPECT_EQ(readBytes(root.path() / "memo.json"), before);
    EXPECT_EQ(renamed.path, original.path);
}

// Run by the test favorites_write_limit, which starts this program with a
// limit on the size of the files it may write (TARNWICK_FILE_SIZE_LIMIT
// bytes): WriteFile then stops part-way through a larger document.
TEST(SaveFavoriteUnderAFileSizeLimit, WriteThatFailsPartWayKeepsTheOldFileAndLeavesNoTemporary) {
    const char* limitText = std::getenv("TARNWICK_FILE_SIZE_LIMIT");
    if (!limitText) GTEST_SKIP() << "needs a file-size limit on the process; run through ctest (favorites_write_limit)";
    const std::size_t limit = std::stoul(limitText);
    test::TempDir root;
    const Favorite original = saveFavorite(root.text(), memo(), false);
    const std::string before = readBytes(root.path() / "memo.json");
    // The original has to fit below the limit, or the setup itself would be what fails.
    ASSERT_LT(before.size(), limit);

    // The two passes reach the same write failure by different routes: memo replaces its own file,
    // memo2 would create a new one and then remove the old.
    for (const std::u16string& name : {std::u16string(u"memo"), std::u16string(u"memo2")}) {
        Favorite grown = original;
        grown.name = name;  // the same file, then a rename
        // An x takes one byte in UTF-8, so the prompt alone is twice the limit: with a limit of
        // 4096 bytes it needs 8192, and the write must stop part-way.
        grown.prompt = std::u16string(limit * 2, u'x');
        EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), grown, false); }), kSaveFailedMessage) << toUtf8(name);
        EXPECT_EQ(treeOf(root.path()), Tree{"memo.json"}) << toUtf8(name);
        EXPECT_EQ(readBytes(root.path() / "memo.json"), before) << toUtf8(name);
    }
    // A document below the limit is still saved.
    Favorite small = original;
    small.prompt = u"small";
    EXPECT_EQ(onDisk(saveFavorite(root.text(), small, false).path).prompt, u"small");
}

TEST(SaveFavorite, RenameWhoseOldFileCannotBeRemovedKeepsBoth) {
    test::TempDir root;
    const Favorite original = saveFavorite(root.text(), memo(), false);
    const std::string before = readBytes(root.path() / "memo.json");
    Favorite renamed = original;
    renamed.name = u"memo2";
    renamed.prompt = u"renamed";
    {
        // The handle blocks only the removal of the old file; memo2.json is a different file, so
        // writing and moving it succeed.
        const UniqueHandle held = holdOpen(original.path);
        ASSERT_TRUE(held);
        // The error is raised after the new file is in place, and nothing is rolled back: two
        // copies are better than none. A caller must not read this message as "nothing was saved".
        EXPECT_EQ(messageOf([&] { saveFavorite(root.text(), renamed, false); }), kOldFileRemainsMessage);
    }
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json", "memo2.json"}));
    EXPECT_EQ(readBytes(root.path() / "memo.json"), before);
    EXPECT_EQ(onDisk(root.file(u"memo2.json")).prompt, u"renamed");
    // The caller's record still names the old file.
    EXPECT_EQ(renamed.path, root.file(u"memo.json"));
}

TEST(SaveFavorite, OldFileAlreadyGoneCountsAsRemoved) {
    test::TempDir root;
    Favorite f = saveFavorite(root.text(), memo(), false);
    // Removes the file behind the record's back, leaving a path that names nothing. The goal of
    // the removal is already met, so the rename must succeed.
    ASSERT_TRUE(DeleteFileW(wide(f.path)));
    f.name = u"memo2";
    const Favorite saved = saveFavorite(root.text(), f, false);
    EXPECT_EQ(saved.path, root.file(u"memo2.json"));
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo2.json"}));
}

TEST(SaveFavorite, CategoryFolderThatCannotBeCreatedRaisesThePlatformError) {
    test::TempDir root;
    writeBytes(root.path() / "people", "a file where the category folder should be");
    // Uses try and catch rather than EXPECT_THROW so that the text can be checked too: the file
    // system error arrives as it is, not turned into one of the favorites messages.
    try {
        saveFavorite(root.text(), memo(u"memo", u"people"), false);
        ADD_FAILURE() << "saved into a file";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("create_directories"), std::string::npos) << error.what();
    }
    EXPECT_EQ(treeOf(root.path()), (Tree{"people"}));
    EXPECT_EQ(readBytes(root.path() / "people"), "a file where the category folder should be");
}

TEST(SaveFavorite, FolderThatRefusesNewFilesKeepsItsContents) {
    REQUIRE_LINK_FIXTURE();
    // The fixture leaves this marker when the folder could not be made immutable; without that
    // protection the saves would succeed.
    if (fs::exists(fs::path(fixturePath(u"readonly/unsupported")))) GTEST_SKIP() << "chattr +i was not available";
    const std::u16string root = fixturePath(u"readonly/root");
    const Tree before = treeOf(fs::path(root));
    EXPECT_EQ(messageOf([&] { saveFavorite(root, memo(u"new"), false); }), kTemporaryFileMessage);
    // With a category the save fails one step earlier, when creating the folder, so the exception
    // is of a different type from the one above.
    EXPECT_THROW(saveFavorite(root, memo(u"new", u"people"), false), fs::filesystem_error);
    EXPECT_EQ(treeOf(fs::path(root)), before);
    // Checks the fixture itself: comparing before with after would also pass on a folder that was
    // empty from the start.
    EXPECT_EQ(before, Tree{"memo.json"});
}

TEST(SaveFavorite, RefusesLinkedFavoritesFoldersAndCategories) {
    REQUIRE_LINK_FIXTURE();
    const std::u16string linkedRoot = fixturePath(u"linked-root/root");
    EXPECT_EQ(messageOf([&] { saveFavorite(linkedRoot, memo(u"new"), false); }), kLinkedFolderMessage);
    Favorite existing = memo();
    // The path is put together by hand so that the record seems to have been loaded through the
    // link; saving and deleting must both refuse it.
    existing.path = linkedRoot + u"\\memo.json";
    EXPECT_EQ(messageOf([&] { saveFavorite(linkedRoot, existing, false); }), kLinkedFolderMessage);
    EXPECT_EQ(messageOf([&] { moveFavoriteToRecycleBin(linkedRoot, existing, nullptr); }), kLinkedFolderMessage);
    EXPECT_EQ(messageOf([&] { saveFavorite(fixturePath(u"linked-ancestor/parent/fav"), memo(u"new"), false); }),
              kLinkedFolderMessage);

    const std::u16string root = fixturePath(u"linked-category/root");
    EXPECT_EQ(messageOf([&] { saveFavorite(root, memo(u"new", u"people"), false); }), kLinkedFavoriteMessage);
    // at() throws on an empty list, so a broken fixture fails the test instead of reading past the
    // end.
    Favorite top = scanLibrary(root, u"").at(0);
    top.category = u"people";  // moving it into the linked category
    EXPECT_EQ(messageOf([&] { saveFavorite(root, top, false); }), kLinkedFavoriteMessage);

    // Looks at the real folders behind the links, where a write that followed a link would have
    // landed.
    EXPECT_EQ(treeOf(fs::path(fixturePath(u"linked-root/real"))), Tree{"memo.json"});
    EXPECT_EQ(treeOf(fs::path(fixturePath(u"linked-category/outside"))), Tree{"memo.json"});
    EXPECT_EQ(treeOf(fs::path(fixturePath(u"linked-ancestor/realparent"))), (Tree{"fav/", "fav/memo.json"}));
}

// Stands in for the user who is asked before another favorite is replaced. save() passes a
// callback that records the name it was given and returns the prepared answer. googletest builds a
// new fixture for each test, so the folder and the list start empty.
class SaveFavoriteConfirmed : public ::testing::Test {
protected:
    // Returns false when the question was declined; other failures arrive as exceptions. On
    // success the record f refers to is replaced by the saved one, so it can be saved again
    // directly.
    bool save(Favorite& f) {
        return saveFavoriteConfirmed(root.text(), f, [this](std::u16string_view name) {
            // Stores a copy of the name, because the view is only sure to be valid during the
            // call.
            asked.emplace_back(name);
            return answer;
        });
    }
    test::TempDir root;
    // Grows over the whole test and is not cleared between saves, so counts include earlier
    // questions.
    std::vector<std::u16string> asked;
    // Declining by default makes an unexpected question visible: the save returns false and the
    // test's assertion fails.
    bool answer = false;
};

TEST_F(SaveFavoriteConfirmed, SavesAndReplacesTheCallersRecord) {
    Favorite f = memo(u"memo", u"people");
    ASSERT_TRUE(save(f));
    EXPECT_EQ(f.path, root.file(u"people/memo.json"));
    EXPECT_FALSE(f.created.empty());
    // Saving its own file again asks nothing.
    f.prompt = u"again";
    ASSERT_TRUE(save(f));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(onDisk(f.path).prompt, u"again");
}

TEST_F(SaveFavoriteConfirmed, AsksWithTheNewNameBeforeReplacingAnotherFavorite) {
    Favorite f = memo();
    ASSERT_TRUE(save(f));
    Favorite other = memo(u"memo2");
    other.prompt = u"other";
    ASSERT_TRUE(save(other));
    const Favorite before = f;
    f.name = u"memo2";
    f.prompt = u"edited";

    answer = false;
    // Declining is a normal result, not an error: nothing is thrown, the path stays on the old
    // file and both files remain.
    EXPECT_FALSE(save(f));
    EXPECT_EQ(asked, std::vector<std::u16string>{u"memo2"});
    EXPECT_EQ(f.path, before.path);
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json", "memo2.json"}));
    EXPECT_EQ(onDisk(root.file(u"memo2.json")).prompt, u"other");

    answer = true;
    EXPECT_TRUE(save(f));
    // Two in total: the earlier refusal is not remembered, and the retry asks again.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(f.path, root.file(u"memo2.json"));
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo2.json"}));
    EXPECT_EQ(onDisk(root.file(u"memo2.json")).prompt, u"edited");
}

TEST_F(SaveFavoriteConfirmed, CaseOnlyRenameAsksNothing) {
    Favorite f = memo();
    ASSERT_TRUE(save(f));
    f.name = u"Memo";
    EXPECT_TRUE(save(f));
    // Memo.json and memo.json name one file here, so there is no other favorite to ask about.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(treeOf(root.path()).size(), 1u);
}

TEST_F(SaveFavoriteConfirmed, RenamingOntoAFavoriteDifferingOnlyInCaseAsksFirst) {
    REQUIRE_LINK_FIXTURE();
    // Memo.json and memo.json side by side in a case-sensitive folder.
    const std::u16string caseRoot = fixturePath(u"case-pair/root");
    const std::string upperBefore = readBytes(fs::path(caseRoot + u"\\Memo.json"));
    const std::string lowerBefore = readBytes(fs::path(caseRoot + u"\\memo.json"));
    Favorite f = readFavoriteFile(caseRoot + u"\\Memo.json");
    f.name = u"memo";
    f.prompt = u"edited";
    // Must stay false: this folder belongs to the shared fixture, not to a temporary one, and
    // agreeing would destroy the pair that other tests need.
    answer = false;
    EXPECT_FALSE(saveFavoriteConfirmed(caseRoot, f, [this](std::u16string_view name) {
        asked.emplace_back(name);
        return answer;
    }));
    // Both files exist with identities of their own, so the names matching apart from case must
    // not pass for a case-only rename; that would replace memo.json without asking.
    EXPECT_EQ(asked, std::vector<std::u16string>{u"memo"});
    EXPECT_EQ(treeOf(fs::path(caseRoot)), (Tree{"Memo.json", "memo.json"}));
    EXPECT_EQ(readBytes(fs::path(caseRoot + u"\\Memo.json")), upperBefore);
    EXPECT_EQ(readBytes(fs::path(caseRoot + u"\\memo.json")), lowerBefore);
}

TEST_F(SaveFavoriteConfirmed, FailureLeavesTheCallersRecordUnchanged) {
    Favorite f = memo();
    ASSERT_TRUE(save(f));
    Favorite edited = f;
    // A reserved device name, which fails the name rule before anything is written.
    edited.name = u"aux";
    EXPECT_EQ(messageOf([&] { save(edited); }), kInvalidNameMessage);
    EXPECT_EQ(edited.path, f.path);
    edited.name = u"memo3";
    edited.prompt = u"line\r\n";
    // A low surrogate on its own makes the save fail, while the CR LF before it shows whether
    // normalising touched the caller's text.
    edited.prompt += u'\xDC00';
    EXPECT_EQ(messageOf([&] { save(edited); }), kInvalidTextForSaveMessage);
    EXPECT_EQ(edited.path, f.path);
    EXPECT_EQ(edited.updated, f.updated);
    // The first six units are the four letters of "line" plus CR and LF; a normalised record would
    // have LF as its fifth unit.
    EXPECT_EQ(edited.prompt.substr(0, 6), u"line\r\n") << "line ends are normalised only in the saved copy";
    EXPECT_EQ(treeOf(root.path()), (Tree{"memo.json"}));
}

}  // namespace
}  // namespace viewer
