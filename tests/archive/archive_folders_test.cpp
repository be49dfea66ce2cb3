// The folders of the index as a user moves, renames and removes them: what is
// gone leaves the index, what is out of reach is kept and said, --forget, the
// paths made absolute as the file system resolves them, and large removals in
// batches.
#include <gtest/gtest.h>

#include <set>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "archive/archive_db.h"
#include "archive/archive_paths.h"
#include "archive/indexer.h"
#include "archive/search_fields.h"
#include "archive/stored_record.h"
#include "tests/archive/archive_fixture.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;
using test::archivePath;
using test::runArchive;
using test::writeFile;

// Only exit code 2 counts as an error here, so a search that ends with any other code still
// returns its items. The set drops order and repeats: callers compare which paths were found, not
// how they were listed.
std::set<std::string> found(const std::string& db, const std::string& query) {
    const test::CliRun run = runArchive({"--search", "--db", db, query});
    EXPECT_NE(run.code, 2) << run.err;
    const std::vector<std::string> items = test::itemsOf(run.out);
    return {items.begin(), items.end()};
}

// Reads the list straight from the database, not through a command. The handle is a local, gone
// before the caller starts its next run on the same file. The order of the result matters to
// callers: they compare it as a vector, and folders given as keep, drop, drop2 are expected back
// sorted by path.
std::vector<std::string> folderList(const std::string& db) {
    ArchiveDb archive = openArchiveForIndex(db, nullptr);
    return indexedFolders(archive);
}

// Two folders vanish in different ways. "gone" disappears while its parent is still there, so it
// counts as removed; "drive/pics" loses its parent as well, so it counts as out of reach and its
// image has to survive in the index.
TEST(ArchiveFolders, AGoneFolderLeavesTheIndexOneOutOfReachKeepsItsImages) {
    test::TempDir dir;
    const fs::path gone = dir.path() / "gone";
    const fs::path away = dir.path() / "drive" / "pics";  // "drive" goes too: out of reach
    const fs::path kept = dir.path() / "kept";
    writeFile(gone / "a.png", test::webuiPng("silver gone", "", "Steps: 20"));
    writeFile(away / "b.png", test::webuiPng("silver away", "", "Steps: 20"));
    writeFile(kept / "c.png", test::webuiPng("silver kept", "", "Steps: 20"));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(gone), archivePath(away), archivePath(kept)}).code, 0);
    fs::remove_all(gone);
    fs::remove_all(dir.path() / "drive");

    // The second pass shows that the state is stable: the removed folder is not reported or
    // counted again, while the one out of reach is reported each time and still not dropped.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const test::CliRun index = runArchive({"--index", "--db", db});
        // A folder out of reach makes the run end with 1, even though the rest of the work,
        // including the removal of "gone", is carried out.
        EXPECT_EQ(index.code, 1) << index.err;
        // The line break at the end pins the whole path, so a message about a longer path that
        // starts the same would not match.
        EXPECT_NE(index.err.find("届きません: " + archivePath(away) + "\n"), std::string::npos) << index.err;
        EXPECT_EQ(index.err.find("届きません: " + archivePath(gone)), std::string::npos) << index.err;
        // "gone" held one image: the first pass removes 1, and the second has nothing left to
        // remove, so 0.
        EXPECT_NE(index.err.find(run == 0 ? "削除 1 件" : "削除 0 件"), std::string::npos) << index.err;
        // Compares two booleans: the message must be present when run is 0 and absent when run is
        // 1.
        EXPECT_EQ(index.err.find("外したフォルダー 1 件") != std::string::npos, run == 0) << "said when it left: " << index.err;
        // b.png is no longer on disk but is still found, because search answers from the index.
        EXPECT_EQ(found(db, "silver"), (std::set<std::string>{archivePath(away / "b.png"), archivePath(kept / "c.png")}));
        EXPECT_EQ(folderList(db), (std::vector<std::string>{archivePath(away), archivePath(kept)}));
    }
    // Plugged in again: an ordinary run.
    writeFile(away / "b.png", test::webuiPng("silver away", "", "Steps: 20"));
    // writeFile creates the missing parents, so "drive" and "pics" are both back. With no listed
    // folder out of reach, the same command now ends with 0.
    const test::CliRun back = runArchive({"--index", "--db", db});
    EXPECT_EQ(back.code, 0) << back.err;
}

// Unlike a folder out of reach, one that is really gone does not fail the run: the parent still
// exists here, so the code is 0 even though no listed folder remains.
TEST(ArchiveFolders, TheFirstRunSaysWhichFolderLeft) {
    test::TempDir dir;
    writeFile(dir.path() / "gone" / "a.png", test::webuiPng("silver", "", "Steps: 20"));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(dir.path() / "gone")}).code, 0);
    fs::remove_all(dir.path() / "gone");
    const test::CliRun run = runArchive({"--index", "--db", db});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("なくなったフォルダーを索引から外します: " + archivePath(dir.path() / "gone")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("削除 1 件、読めない画像 0 件、外したフォルダー 1 件\n"), std::string::npos) << run.err;
}

TEST(ArchiveFolders, ANamedPathThatIsNotThereFailsTheRunTheOthersAreIndexed) {
    test::TempDir dir;
    writeFile(dir.path() / "t" / "a.png", test::webuiPng("silver", "", "Steps: 20"));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    const std::string typo = archivePath(dir.path() / "typo");
    // The missing path comes first on purpose: the run has to go on past it to reach "t". It must
    // also stay out of the folder list, or later runs would keep looking for it.
    const test::CliRun run = runArchive({"--index", "--db", db, typo, archivePath(dir.path() / "t")});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("見つかりません: " + typo), std::string::npos) << run.err;
    EXPECT_EQ(found(db, "silver"), std::set<std::string>{archivePath(dir.path() / "t" / "a.png")});
    EXPECT_EQ(folderList(db), std::vector<std::string>{archivePath(dir.path() / "t")});
}

TEST(ArchiveFolders, ForgetRemovesListedFoldersAndRefusesOthers) {
    test::TempDir dir;
    // "drop" is a plain text prefix of "drop2". Forgetting "drop" must therefore match whole
    // folder names, or it would take the image of "drop2" along.
    for (const char* name : {"keep", "drop", "drop2"}) writeFile(dir.path() / name / "a.png", test::webuiPng("silver", "", "Steps: 20"));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(dir.path() / "keep"), archivePath(dir.path() / "drop"),
                          archivePath(dir.path() / "drop2")}).code, 0);
    const std::string spelled = archivePath(dir.path() / "keep" / ".." / "drop");  // ".." over a real folder
    // The rows are: no folder given, an indexed image instead of a folder, a path that was never
    // indexed, and a database that does not exist. Each must end with 2 and name its cause.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string errPart;
    } refused[] = {
        {{"--forget", "--db", db}, 2, "--forget needs the folders"},
        {{"--forget", "--db", db, archivePath(dir.path() / "keep" / "a.png")}, 2, "not a folder of the index"},
        {{"--forget", "--db", db, archivePath(dir.path() / "nowhere")}, 2, archivePath(dir.path() / "nowhere")},
        {{"--forget", "--db", archivePath(dir.path() / "none.sqlite"), archivePath(dir.path() / "keep")}, 2, "索引がありません"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.back());
        const test::CliRun run = runArchive(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    }
    // Checked before the valid --forget below, so a refused call that removed something cannot be
    // mistaken for that one's effect.
    EXPECT_EQ(folderList(db).size(), 3u) << "a refused --forget forgets nothing";

    // The spelling with ".." has to be resolved before it is compared with the list, since the
    // index holds the folder as plain "drop".
    const test::CliRun run = runArchive({"--forget", "--db", db, spelled});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("削除 1 件"), std::string::npos) << run.err;
    EXPECT_EQ(folderList(db), (std::vector<std::string>{archivePath(dir.path() / "drop2"), archivePath(dir.path() / "keep")}));
    EXPECT_EQ(found(db, "silver"), (std::set<std::string>{archivePath(dir.path() / "keep" / "a.png"), archivePath(dir.path() / "drop2" / "a.png")}));
    // The refused call on a missing database must not leave a new, empty one behind.
    EXPECT_FALSE(fs::exists(dir.path() / "none.sqlite"));
}

// A folder listed inside another (the whole tree, then one of its folders):
// forgetting the outer one keeps what the inner one still lists, and
// forgetting the inner one keeps what the outer lists.
TEST(ArchiveFolders, ForgettingAFolderKeepsTheImagesAnotherListedFolderHolds) {
    test::TempDir dir;
    const fs::path tree = dir.path() / "tree";
    writeFile(tree / "top.png", test::webuiPng("silver top", "", "Steps: 20"));
    writeFile(tree / "inner" / "a.png", test::webuiPng("silver inner", "", "Steps: 20"));
    writeFile(tree / "other" / "b.png", test::webuiPng("silver other", "", "Steps: 20"));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    // inner/a.png is now covered by two listed folders, the tree and "inner".
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(tree), archivePath(tree / "inner")}).code, 0);
    const std::set<std::string> all = {archivePath(tree / "top.png"), archivePath(tree / "inner" / "a.png"), archivePath(tree / "other" / "b.png")};
    ASSERT_EQ(found(db, "silver"), all);

    test::CliRun run = runArchive({"--forget", "--db", db, archivePath(tree / "inner")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(found(db, "silver"), all) << "the tree still lists the inner folder's images";

    // The first --forget took "inner" off the list, so it is listed again before the outer folder
    // is forgotten.
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(tree / "inner")}).code, 0);
    run = runArchive({"--forget", "--db", db, archivePath(tree)});
    EXPECT_EQ(run.code, 0) << run.err;
    // Of the three images, only top.png and other/b.png lose their last listed folder, hence 2.
    // inner/a.png stays because "inner" still lists it.
    EXPECT_NE(run.err.find("削除 2 件"), std::string::npos) << run.err;
    EXPECT_EQ(found(db, "silver"), std::set<std::string>{archivePath(tree / "inner" / "a.png")});
    EXPECT_EQ(folderList(db), std::vector<std::string>{archivePath(tree / "inner")});
}

// Builds a record for a file that need not exist, so tests can fill the database without running
// the indexer. The path goes into both the record and its search fields, and the stored fields and
// full-text entries come from the same SearchFields, so they agree. The size, time and text are
// arbitrary.
PreparedImage storedImageAt(const std::string& path) {
    SearchFields fields;
    fields.path = path;
    PreparedImage image;
    image.path = path;
    image.size = 1;
    image.mtime = 2;
    image.failed = true;
    image.fields = encodeSearchFields(fields);
    image.texts = packStoredTexts(std::nullopt, "x");
    image.fts = ftsTextsOf(fields);
    return image;
}

// A root names its own separator: what is below "/" (or "C:\") is every stored path on it.
TEST(ArchiveFolders, ImagesBelowARootAreThoseOnIt) {
    test::TempDir dir;
#ifdef _WIN32
    const std::string root = "C:\\";
    const std::vector<std::string> paths = {"C:\\a.png", "C:\\sub\\b.png"};
    const std::string other = "D:\\c.png";
#else
    const std::string root = "/";
    const std::vector<std::string> paths = {"/a.png", "/sub/b.png"};
    const std::string other = "//host/c.png";  // sorts after "/" yet is on it too
#endif
    // The records are written directly, since a test cannot count on creating files at the root of
    // a file system.
    ArchiveDb archive = openArchiveForIndex(archivePath(dir.path() / "archive.sqlite"), nullptr);
    std::vector<PreparedImage> images;
    for (const std::string& path : paths) images.push_back(storedImageAt(path));
    images.push_back(storedImageAt(other));
    WriteCounts counts;
    writeImages(archive, images, {}, counts);
    std::set<std::string> below;
    // A root already ends in its separator. Adding another would turn "/" into "//", which matches
    // "//host/c.png" but misses "/a.png" and "/sub/b.png".
    for (const StoredStamp& stamp : storedUnder(archive, root)) below.insert(stamp.path);
#ifdef _WIN32
    EXPECT_EQ(below, (std::set<std::string>(paths.begin(), paths.end())));
#else
    EXPECT_EQ(below, (std::set<std::string>{paths[0], paths[1], other}));
#endif
    EXPECT_TRUE(isBelowFolder(paths[1], root));
    // Below is strict: a folder is not below itself, even when it is a root.
    EXPECT_FALSE(isBelowFolder(root, root));
    // Going up from a root stays at the root.
    EXPECT_EQ(absoluteArchivePath("..", root), root);
}

TEST(ArchiveFolders, LargeRemovalsRunInBatchesWithProgress) {
    test::TempDir dir;
    const std::string folder = archivePath(dir.path() / "many");
    ArchiveDb archive = openArchiveForIndex(archivePath(dir.path() / "archive.sqlite"), nullptr);
    addIndexedFolder(archive, folder);
    // Two full batches and a remainder of 5, so both the repeated step and the short last one are
    // exercised.
    const std::size_t n = 2 * kRemovalBatch + 5;
    std::vector<PreparedImage> images;
    for (std::size_t i = 0; i < n; ++i) images.push_back(storedImageAt(folder + kPathSeparator + std::to_string(i) + ".png"));
    WriteCounts counts;
    writeImages(archive, images, {}, counts);
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    // The folder was never created on disk: forgetting works from the index alone.
    const WriteCounts removed = forgetFolder(archive, folder, [&](std::size_t done, std::size_t total) { calls.emplace_back(done, total); });
    EXPECT_EQ(removed.removed, n);
    // The first number is the running total, not the batch size, and the last call reports n of n,
    // so progress ends complete.
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{kRemovalBatch, n}, {2 * kRemovalBatch, n}, {n, n}}));
    EXPECT_TRUE(indexedFolders(archive).empty());
    EXPECT_TRUE(storedUnder(archive, folder).empty());
}

#ifdef _WIN32
// Windows finds a folder by its name in any letter case: typed as
// D:\PICTURES or d:\pictures it is the one folder, kept as the file system
// spells it, never listed (and its images counted) twice.
TEST(ArchiveFolders, AFolderTypedInAnotherLetterCaseIsTheSameFolder) {
    test::TempDir dir;
    const fs::path real = dir.path() / "Pics" / "Sub";
    writeFile(real / "a.png", test::webuiPng("silver", "", "Steps: 20"));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    // Goes through unsigned char so that bytes above 127 reach the function as positive values.
    // The functions passed in change ASCII letters only, which leaves the bytes of other
    // characters intact.
    const auto cased = [](std::string path, int (*change)(int)) {
        for (char& c : path) c = static_cast<char>(change(static_cast<unsigned char>(c)));
        return path;
    };
    const std::string upper = cased(archivePath(real), [](int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    const std::string lower = cased(archivePath(real), [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    // The altered spellings come first, so the stored name has to come from the file system and
    // not from an earlier run that typed it correctly.
    for (const std::string& typed : {upper, lower, archivePath(real)}) {
        SCOPED_TRACE(typed);
        const test::CliRun run = runArchive({"--index", "--db", db, typed});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<std::string> folders = folderList(db);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_TRUE(folders[0].ends_with("\\Pics\\Sub")) << folders[0];
        EXPECT_EQ(found(db, "silver").size(), 1u);
    }
    const test::CliRun forget = runArchive({"--forget", "--db", db, lower});
    EXPECT_EQ(forget.code, 0) << forget.err;
    EXPECT_TRUE(folderList(db).empty());

    // Listed by an older run as it was typed: still forgotten by that spelling.
    {
        // The inner block closes this handle before the command opens the same database.
        ArchiveDb archive = openArchiveForIndex(db, nullptr);
        addIndexedFolder(archive, upper);
    }
    const test::CliRun old = runArchive({"--forget", "--db", db, upper});
    EXPECT_EQ(old.code, 0) << old.err;
    EXPECT_TRUE(folderList(db).empty());
}
#endif

#ifndef _WIN32
// chdir for the test's length.
struct CurrentFolder {
    // Initialized before the constructor body changes the folder, so it holds the one to return
    // to.
    fs::path before = fs::current_path();
    explicit CurrentFolder(const fs::path& to) { fs::current_path(to); }
    ~CurrentFolder() { fs::current_path(before); }
};

TEST(ArchiveFolders, PathsAreMadeAbsoluteAsTheFileSystemResolvesThem) {
    test::TempDir dir;
    const fs::path real = dir.path() / "real";
    writeFile(real / "sub" / "a.png", test::webuiPng("silver", "", "Steps: 20"));
    writeFile(dir.path() / "b.png", test::webuiPng("silver outside", "", "Steps: 20"));
    // The link leads to real/sub, so "link/.." is "real". Cancelling the two names as text would
    // give the test folder itself, where b.png lies.
    fs::create_directory_symlink(real / "sub", dir.path() / "link");
    const std::string db = archivePath(dir.path() / "archive.sqlite");

    // link/.. is the folder that holds what the link names, as ls shows it.
    EXPECT_EQ(resolvedArchivePath(archivePath(dir.path() / "link" / "..")), archivePath(real));
    // "sub" exists and ".." leads back to "real"; "x" does not exist, so its ".." simply cancels
    // the name, and the result is "real" again.
    EXPECT_EQ(resolvedArchivePath(archivePath(dir.path() / "real" / "sub" / ".." / "x" / "..")), archivePath(real));
    EXPECT_EQ(resolvedArchivePath(archivePath(dir.path() / "none" / ".." / "real")), archivePath(real));  // by the name where nothing is
    EXPECT_EQ(resolvedArchivePath("/.."), "/");
    {
        CurrentFolder here(dir.path());
        EXPECT_EQ(resolvedArchivePath("link/../sub"), archivePath(real / "sub"));
        const test::CliRun run = runArchive({"--index", "--db", db, "link/.."});
        ASSERT_EQ(run.code, 0) << run.err;
    }
    EXPECT_EQ(folderList(db), std::vector<std::string>{archivePath(real)});

    // A deleted current folder is not "/": a relative path is refused.
    const fs::path doomed = dir.path() / "doomed";
    fs::create_directory(doomed);
    // Declared after dir, so it is destroyed first and the process has left the test's tree before
    // dir goes.
    CurrentFolder inside(doomed);
    fs::remove(doomed);
    const test::CliRun run = runArchive({"--index", "--db", db, "."});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("現在のフォルダーがありません"), std::string::npos) << run.err;
    // The refused path must not have changed the list: "real" from the earlier run is still the
    // only folder.
    EXPECT_EQ(folderList(db), std::vector<std::string>{archivePath(real)});
}
#endif

}  // namespace
}  // namespace viewer
