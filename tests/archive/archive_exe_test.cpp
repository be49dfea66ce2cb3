// The real tarnwick-info executable (tarnwick-info.exe under Wine): the
// archive commands reach their code from the process entry, with its exit
// codes and its output as bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/archive/archive_fixture.h"
#include "tests/info/run_tool.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;

TEST(ArchiveExecutable, IndexesAndSearchesFromTheCommandLine) {
    test::TempDir dir;
    // A space and Japanese characters in the folder name check that paths pass through the process
    // arguments unharmed.
    const fs::path folder = dir.path() / fs::path(u"夜桜 pics");
    test::writeFile(folder / "a.png", test::webuiPng("silver hair, 猫耳", "lowres", "Steps: 28, Sampler: DDIM"));
    test::writeFile(folder / "b.png", test::webuiPng("gold", "lowres", "Steps: 20, Sampler: Euler a"));
    const std::u16string db = (dir.path() / "archive.sqlite").u16string();

    // Each run is a new process, so the database file is all that carries the index over to the
    // searches. The summary goes to the error stream and leaves the output free for results.
    test::ToolRun run = test::runTarnwickInfo({u"--index", u"--db", db, folder.u16string()}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "tarnwick-info: 追加 2 件、更新 0 件、削除 0 件、読めない画像 0 件\n");

    const std::string a = test::archivePath(folder / "a.png");
    // Both terms have to match, and only a.png has the tag and 28 steps.
    run = test::runTarnwickInfo({u"--search", u"--db", db, u"猫耳", u"steps=28"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, a + "\n");
    // -silver excludes a.png, and -0 ends each path with a NUL byte instead of a line break. The
    // expected NUL is built as a one-character string because appending "\0" would add nothing.
    run = test::runTarnwickInfo({u"--search", u"--db", db, u"-0", u"-silver"}, dir.path());
    EXPECT_EQ(run.out, test::archivePath(folder / "b.png") + std::string(1, '\0'));
    run = test::runTarnwickInfo({u"--search", u"--db", db, u"--json", u"prompt:silver"}, dir.path());
    // rfind from position 0 succeeds only at the very start, so nothing may precede the JSON.
    EXPECT_EQ(run.out.rfind("{\"path\":", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("silver hair, 猫耳"), std::string::npos) << run.out;

    // A search without hits exits with 1, which a script can tell from the 2 given for missing
    // search terms or a missing index.
    EXPECT_EQ(test::runTarnwickInfo({u"--search", u"--db", db, u"platinum"}, dir.path()).exitCode, 1);
    EXPECT_EQ(test::runTarnwickInfo({u"--search", u"--db", db}, dir.path()).exitCode, 2);
    const test::ToolRun missing = test::runTarnwickInfo({u"--search", u"--db", (dir.path() / "none.sqlite").u16string(), u"x"}, dir.path());
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("索引がありません"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace viewer
