// tarnwick-info --facets and --search --csv over a small indexed tree.
#include <gtest/gtest.h>

#include "tests/archive/archive_fixture.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;
using test::archivePath;
using test::runArchive;
using test::writeFile;

// Drives the archive command line through runArchive and checks the exit code, output and error
// text of --facets and --search --csv. Each test builds its own Tree, whose constructor writes
// three WebUI images and one broken PNG and indexes them, so the tests share no state. The exit
// codes told apart are 0 for a result, 1 for a query that matches nothing and 2 for a bad option,
// a bad query or an absent index. In Tree, dir must stay declared before db and root, which are
// built from its path.
struct Tree {
    test::TempDir dir;
    std::string db = archivePath(dir.path() / "archive.sqlite");
    std::string root = archivePath(dir.path() / "t");

    Tree() {
        const fs::path t = dir.path() / "t";
        writeFile(t / "a.png", test::webuiPng("1girl, Blue Eyes, <lora:Detail:0.8>", "lowres",
                                             "Steps: 28, Sampler: DDIM, CFG scale: 7, Seed: 1, Size: 512x512, Model: animagine"));
        // The lower-case tag folds together with a.png's "Blue Eyes". There is no Size here, which
        // is why the size facet counts 1.
        writeFile(t / "b.png", test::webuiPng("1girl, blue eyes", "", "Steps: 20, Sampler: Euler a, CFG scale: 4.5, Seed: 2, Model: animagine"));
        // The prompt starts with "=" and holds a comma, so its CSV cell needs both a guard and
        // quotes. CFG scale and Size are absent and leave empty cells.
        writeFile(t / "c.png", test::webuiPng("=cmd|' /C calc'!A0, cat", "", "Steps: 35, Sampler: DDIM, Seed: -1, Model: ponyXL"));
        writeFile(t / "broken.png", fixtures::bytesOf("\x89PNG broken"));
        EXPECT_EQ(runArchive({"--index", "--db", db, root}).code, 0);
    }
};

TEST(FacetsCommand, PlainColumnsAndJson) {
    Tree tree;
    // With --top 2 the tags of c.png, at one image each, fall behind 1girl and Blue Eyes at two
    // and are cut.
    const test::CliRun plain = runArchive({"--facets", "--db", tree.db, "--top", "2"});
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "生成元\n  3  Stable Diffusion WebUI\n\n"
              "モデル\n  2  animagine\n  1  ponyXL\n\n"
              "サンプラー\n  2  DDIM\n  1  Euler a\n\n"
              "LoRA\n  1  Detail\n\n"
              "サイズ\n  1  512x512\n\n"
              "タグ\n  2  1girl\n  2  Blue Eyes\n\n");

    // The range keeps a.png (28 steps) and b.png (20) and leaves out c.png (35), so ponyXL goes
    // and DDIM drops from 2 to 1.
    const test::CliRun json = runArchive({"--facets", "--db", tree.db, "--json", "steps=..30"});
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"generator\":[{\"value\":\"Stable Diffusion WebUI\",\"count\":2}],"
              "\"model\":[{\"value\":\"animagine\",\"count\":2}],"
              "\"sampler\":[{\"value\":\"DDIM\",\"count\":1},{\"value\":\"Euler a\",\"count\":1}],"
              "\"lora\":[{\"value\":\"Detail\",\"count\":1}],"
              "\"size\":[{\"value\":\"512x512\",\"count\":1}],"
              "\"tag\":[{\"value\":\"1girl\",\"count\":2},{\"value\":\"Blue Eyes\",\"count\":2}]}\n");

    const test::CliRun none = runArchive({"--facets", "--db", tree.db, "--json", "model:nothing"});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, "{\"generator\":[],\"model\":[],\"sampler\":[],\"lora\":[],\"size\":[],\"tag\":[]}\n");
}

TEST(FacetsCommand, UsageAndQueryErrors) {
    Tree tree;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // "has:nothing" is an error because has: takes fixed words, while "model:nothing" in the test
    // above is a valid query without matches.
    const Case cases[] = {
        {{"--facets", "--db", tree.db, "--top", "0"}, "--top needs a number of values from 1 to 100000"},
        {{"--facets", "--db", tree.db, "has:nothing"}, "「has:nothing」は使えません。"},
        {{"--facets", "--db", tree.db, "model:"}, "「model:」のあとに検索語がありません。"},
        {{"--facets", "--db", archivePath(tree.dir.path() / "none.sqlite")}, "索引がありません"},
        {{"--search", "--db", tree.db, "--no-bom", "cat"}, "--no-bom goes with --csv"},
        {{"--search", "--db", tree.db, "--csv", "--json", "cat"}, "--csv cannot be given with --json or -0"},
        {{"--search", "--db", tree.db, "cat", "--csv"}, "--csv after the query"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const test::CliRun run = runArchive(c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(FacetsCommand, SearchCsvRowsInResultOrder) {
    Tree tree;
    const test::CliRun csv = runArchive({"--search", "--db", tree.db, "--csv", "steps=..40"});
    ASSERT_EQ(csv.code, 0) << csv.err;
#ifdef _WIN32
    const std::string bom = "\xEF\xBB\xBF";  // spreadsheet programs need it to read UTF-8
#else
    const std::string bom;
#endif
    const std::string header = "path,modified,generator,model,sampler,steps,cfg,seed,size,prompt,negative\r\n";
    // ASSERT, because the substr that skips this prefix below throws if the output is shorter than
    // it.
    ASSERT_EQ(csv.out.substr(0, bom.size() + header.size()), bom + header);
    // Splitting at "\n" alone leaves the "\r" of each CRLF on its line, which the loop checks for.
    const std::vector<std::string> lines = test::itemsOf(csv.out.substr(bom.size() + header.size()), '\n');
    ASSERT_EQ(lines.size(), 3u) << csv.out;  // a.png, b.png and c.png, not the broken one
    // The formula in c.png's prompt is guarded; its seed -1 is a number and stays.
    bool guarded = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.back(), '\r');
        if (line.find("ponyXL") != std::string::npos) {
            EXPECT_NE(line.find(",-1,,\"'=cmd|' /C calc'!A0, cat\","), std::string::npos) << line;
            guarded = true;
        }
    }
    // Without this flag the test would pass even if no ponyXL row had been written at all.
    EXPECT_TRUE(guarded);

    const test::CliRun bare = runArchive({"--search", "--db", tree.db, "--csv", "--no-bom", "has:error"});
    EXPECT_EQ(bare.code, 0) << bare.err;
    EXPECT_EQ(bare.out.substr(0, header.size()), header);
    EXPECT_NE(bare.out.find("broken.png,"), std::string::npos);

    const test::CliRun none = runArchive({"--search", "--db", tree.db, "--csv", "--no-bom", "model:nothing"});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, header);  // the header alone, so a script reads an empty table
}

}  // namespace
}  // namespace viewer
