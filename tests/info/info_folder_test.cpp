// tarnwick-info over folders: which entries are read and in what order, -r,
// links to folders, folders that cannot be listed, and -j giving exactly the
// bytes of one thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "tests/info/info_fixtures.h"
#include "tests/info/run_tool.h"
#include "testing/fixture_writers.h"
#include "testing/stealth_fixtures.h"
#include "tests/metadata/reader_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace viewer {
namespace {

using namespace viewer::fixtures;
namespace fs = std::filesystem;

constexpr std::u16string_view kFolderMessage = u"フォルダーを開けません。場所とアクセス権を確認してください。";

struct Record {
    std::u16string path;
    std::u16string error;  // empty when the file was read
};

// The path and error of every JSON Lines record, in output order.
std::vector<Record> recordsOf(const std::string& out) {
    std::vector<Record> records;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "output does not end with a line feed";
            end = out.size();
        }
        const JsonPtr record = parseJson(toWide(std::string_view(out).substr(start, end - start)));
        const JsonValue* path = findMember(record.get(), u"path");
        const JsonValue* error = findMember(record.get(), u"error");
        if (!path || !error) {
            ADD_FAILURE() << "not a record: " << out.substr(start, end - start);
        } else {
            records.push_back({std::u16string(path->string()), std::u16string(error->string())});
        }
        start = end + 1;
    }
    return records;
}

std::vector<std::u16string> pathsOf(const std::vector<Record>& records) {
    std::vector<std::u16string> paths;
    for (const Record& r : records) paths.push_back(r.path);
    return paths;
}

// A symbolic link; false where the system does not make one (MinGW's
// std::filesystem has none; Wine 8 reports success and makes nothing, hence
// the check that the link is there).
bool makeLink(const fs::path& target, const fs::path& link, bool folder) {
#ifdef _WIN32
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags) != 0 &&
           GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code error;
    if (folder) fs::create_directory_symlink(target, link, error);
    else fs::create_symlink(target, link, error);
    return !error;
#endif
}

class InfoFolders : public ::testing::Test {
protected:
    test::TempDir dir;

    // `name` below the test folder, parent folders made as needed.
    std::u16string put(const fs::path& name, const Bytes& bytes) {
        fs::create_directories((dir.path() / name).parent_path());
        return dir.write(name, bytes).u16string();
    }
    std::u16string folder(const fs::path& name) {
        fs::create_directories(dir.path() / name);
        return (dir.path() / name).u16string();
    }
    // What the tool prints for `name` found in `folder`.
    static std::u16string inside(const std::u16string& folder, const fs::path& name) {
        return (fs::path(folder) / fs::path(name).make_preferred()).u16string();
    }
    test::ToolRun run(const std::vector<std::u16string>& args) { return test::runTarnwickInfo(args, dir.path()); }
};

TEST_F(InfoFolders, AFolderListsItsImagesInCodeUnitOrder) {
    const std::u16string top = folder("top");
    // Extensions in any letter case; names in UTF-16 code-unit order, where a
    // character outside the BMP (a surrogate pair, 0xD83D...) sorts before
    // U+FF21, unlike in UTF-8 byte or code-point order.
    const std::vector<fs::path> images = {u"A.PNG", u"_x.png", u"b.png", u"c.JpEg", u"d.webp", u"e.jpeg",
                                          u"\u00E4.png", u"\U0001F600.png", u"\uFF21.png"};
    for (const fs::path& name : images) put(fs::path("top") / name, webUiPng("1girl"));
    for (const char* other : {"notes.txt", "image.gif", "image.png.bak", "png", ".png"}) {
        put(fs::path("top") / other, webUiPng("not listed"));
    }
    put("top/sub/inner.png", webUiPng("not without -r"));
    folder("top/folder.png");

    const test::ToolRun r = run({u"--json", top});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::u16string> want;
    for (const fs::path& name : images) want.push_back(inside(top, name));
    const std::vector<Record> records = recordsOf(r.out);
    EXPECT_EQ(pathsOf(records), want);
    for (const Record& record : records) EXPECT_EQ(record.error, u"") << toUtf8(record.path);
}

TEST_F(InfoFolders, FilesAndFoldersKeepTheOrderOfTheArguments) {
    const std::u16string second = put("second.png", webUiPng("two"));
    const std::u16string named = put("named.txt", webUiPng("named directly, read whatever its name"));
    const std::u16string a = folder("a");
    const std::u16string b = folder("b");
    put("a/2.png", webUiPng("a2"));
    put("a/1.jpg", bytesOf("not a JPEG"));
    put("b/only.webp", webUiPng("a PNG named .webp"));
    const std::u16string empty = folder("empty");

    const test::ToolRun r = run({u"--json", b, second, a, empty, named});
    EXPECT_EQ(r.exitCode, 1) << "1.jpg is not an image";
    const std::vector<Record> records = recordsOf(r.out);
    EXPECT_EQ(pathsOf(records), (std::vector<std::u16string>{inside(b, "only.webp"), second, inside(a, "1.jpg"),
                                                             inside(a, "2.png"), named}));
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[2].error, u"対応形式はPNG・WebP・JPEGです。");
    EXPECT_EQ(records[0].error, u"");
    EXPECT_EQ(records[4].error, u"");

    // Plain blocks list the same files in the same order.
    const test::ToolRun plain = run({b, second, a, empty, named});
    EXPECT_EQ(plain.exitCode, 1);
    for (const Record& record : records) {
        EXPECT_NE(plain.out.find(toUtf8(record.path) + "\n  "), std::string::npos) << toUtf8(record.path);
    }
    EXPECT_LT(plain.out.find(toUtf8(second)), plain.out.find(toUtf8(inside(a, "1.jpg"))));
}

TEST_F(InfoFolders, RecursionWalksSubFoldersWhereTheirNamesSort) {
    const std::u16string top = folder("tree");
    put("tree/a.png", webUiPng("a"));
    put("tree/m/b.png", webUiPng("m/b"));
    put("tree/m/deeper/c.webp", webUiPng("m/deeper/c"));
    put("tree/m/z.jpg", webUiPng("m/z"));
    put("tree/n.png", webUiPng("n"));
    put("tree/z/y.jpeg", webUiPng("z/y"));
    folder("tree/z/empty");

    const test::ToolRun r = run({u"--json", u"-r", top});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(pathsOf(recordsOf(r.out)),
              (std::vector<std::u16string>{inside(top, "a.png"), inside(top, "m/b.png"), inside(top, "m/deeper/c.webp"),
                                           inside(top, "m/z.jpg"), inside(top, "n.png"), inside(top, "z/y.jpeg")}));
}

TEST_F(InfoFolders, ALinkToAFolderIsNotFollowedAndALinkToAFileIsRead) {
    const std::u16string top = folder("linked");
    put("linked/a.png", webUiPng("a"));
    put("linked/sub/b.png", webUiPng("b"));
    put("elsewhere/c.png", webUiPng("c"));
    // One link back up (a loop if it were followed), one to another tree.
    if (!makeLink(dir.path() / "linked", dir.path() / "linked" / "sub" / "loop", true) ||
        !makeLink(dir.path() / "elsewhere", dir.path() / "linked" / "other", true) ||
        !makeLink(dir.path() / "elsewhere" / "c.png", dir.path() / "linked" / "c-link.png", false)) {
        GTEST_SKIP() << "links cannot be made here";
    }
    const test::ToolRun r = run({u"--json", u"-r", top});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(pathsOf(recordsOf(r.out)),
              (std::vector<std::u16string>{inside(top, "a.png"), inside(top, "c-link.png"), inside(top, "sub/b.png")}));

    // Named on the command line, a link to a folder is that folder.
    const test::ToolRun named = run({u"--json", inside(top, "other")});
    EXPECT_EQ(pathsOf(recordsOf(named.out)), (std::vector<std::u16string>{inside(inside(top, "other"), "c.png")}));
}

#ifndef _WIN32
// A folder that cannot be listed is a record of its own where it would have
// been read, and the rest of the run goes on.
TEST_F(InfoFolders, AFolderThatCannotBeListedIsARecordWithItsMessage) {
    if (!test::canRunWithoutPermissionOverride()) GTEST_SKIP() << "root here cannot give up its permission override";
    const std::u16string top = folder("perm");
    put("perm/a.png", webUiPng("a"));
    const std::u16string locked = folder("perm/locked");
    put("perm/locked/hidden.png", webUiPng("hidden"));
    put("perm/z.png", webUiPng("z"));
    const std::u16string after = put("after.png", webUiPng("after"));
    ASSERT_EQ(::chmod(fs::path(locked).c_str(), 0), 0);

    const std::string outPath = (dir.path() / "perm.out").string();
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    test::ToolSpawn spawn;
    spawn.stdoutFd = out;
    spawn.withoutPermissionOverride = true;
    const test::ToolExit exit = test::waitTarnwickInfo(test::spawnTarnwickInfo({u"--json", u"-r", top, locked, after}, spawn));
    ::close(out);
    ::chmod(fs::path(locked).c_str(), 0700);
    ASSERT_NE(exit.exitCode, 127) << "the child could not drop its capabilities";
    EXPECT_EQ(exit.exitCode, 1);

    const std::vector<Record> records = recordsOf(test::readText(outPath));
    EXPECT_EQ(pathsOf(records), (std::vector<std::u16string>{inside(top, "a.png"), locked, inside(top, "z.png"), locked, after}));
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1].error, kFolderMessage);
    EXPECT_EQ(records[3].error, kFolderMessage);
    EXPECT_EQ(records[4].error, u"");
}
#endif

// The corpus and a generated folder of a few thousand files: -j 8 writes the
// very bytes -j 1 writes, in JSON and in plain blocks, and exits the same.
// Sizes vary (some files carry a large text, some fail) so that files finish
// out of order on the threads.
TEST_F(InfoFolders, EightThreadsWriteExactlyWhatOneThreadWrites) {
    const std::u16string many = folder("many");
    const std::string bigText(300'000, 'x');
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/f%04d", i);
        const std::string prompt = "prompt " + std::to_string(i);
        switch (i % 6) {
        case 0: put(std::string(name) + ".png", webUiPng(prompt)); break;
        case 1: put(std::string(name) + ".webp", webpFile({riffChunk("EXIF", concat({exifHeader(), tiffWithUserComment(Order::Little, unicodeComment(toWide(prompt + "\nSteps: 3"), Order::Little))}))})); break;
        case 2: put(std::string(name) + ".jpg", jpegFile({jpegApp1Exif(tiffWithUserComment(Order::Big, asciiComment(prompt + "\nSteps: 4")))})); break;
        case 3: put(std::string(name) + ".png", i % 60 == 3 ? pngWithChunks({tEXt("parameters", bigText + prompt)}) : webUiPng(prompt)); break;
        case 4: put(std::string(name) + ".jpeg", bytesOf("broken " + prompt)); break;
        default: put(std::string(name) + ".PNG", pngWithChunks({zTXt("parameters", prompt + "\nSteps: 5")})); break;
        }
    }
    std::vector<std::vector<std::u16string>> runs = {{u"--json", many}, {many}};
    // The shared corpus of real files, where the checkout has it beside it.
    if (const fs::path corpus = fs::u8path(TARNWICK_CORPUS_DIR); fs::is_directory(corpus)) {
        runs.push_back({u"--json", corpus.u16string()});
        runs.push_back({corpus.u16string()});
    }
    for (const auto& args : runs) {
        std::vector<std::u16string> one = {u"-j", u"1"}, eight = {u"-j", u"8"};
        one.insert(one.end(), args.begin(), args.end());
        eight.insert(eight.end(), args.begin(), args.end());
        const test::ToolRun single = run(one);
        const test::ToolRun parallel = run(eight);
        EXPECT_EQ(single.exitCode, parallel.exitCode);
        EXPECT_EQ(single.err, "");
        EXPECT_EQ(parallel.err, "") << "no progress line when standard error is a file";
        EXPECT_GT(single.out.size(), 10'000u);
        EXPECT_TRUE(single.out == parallel.out) << "-j 8 differs from -j 1 for " << toUtf8(args.back());
    }
    EXPECT_EQ(recordsOf(run({u"--json", many}).out).size(), 3000u);
}

// One file that takes far longer than the rest (its pixels are decoded for
// the text hidden in them) first in the folder, then many quick ones: the
// threads go past it, and the records still come out as one thread writes them.
TEST_F(InfoFolders, ASlowFileAmongQuickOnesKeepsItsPlace) {
    const std::u16string mixed = folder("mixed");
    const std::string hidden = "hidden prompt\nNegative prompt: bad\nSteps: 30, Seed: 9";
    put("mixed/a-slow.png", stealthPng(1536, 1536, 4, StealthForm::Alpha, stealthStream("stealth_pngcomp", gzipCompress(bytesOf(hidden)))));
    for (int i = 0; i < 400; ++i) put("mixed/q" + std::to_string(1000 + i) + ".png", webUiPng("quick " + std::to_string(i)));

    const test::ToolRun single = run({u"--json", u"-j", u"1", mixed});
    const test::ToolRun parallel = run({u"--json", u"-j", u"4", mixed});
    EXPECT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(parallel.exitCode, 0) << parallel.err;
    EXPECT_TRUE(single.out == parallel.out) << "-j 4 differs from -j 1";
    const std::vector<Record> records = recordsOf(parallel.out);
    ASSERT_EQ(records.size(), 401u);
    EXPECT_EQ(records.front().path, inside(mixed, "a-slow.png"));
    EXPECT_NE(parallel.out.find(R"("prompt":"hidden prompt")"), std::string::npos) << "the hidden text was read";
    EXPECT_EQ(records.back().path, inside(mixed, "q1399.png"));
}

}  // namespace
}  // namespace viewer
