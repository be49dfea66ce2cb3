// The index against trees of generated images: what is read, kept, updated and
// dropped, that its answers are exactly the matcher's, and damaged indexes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/indexer.h"
#include "archive/match.h"
#include "archive/query.h"
#include "metadata/read_image_metadata.h"
#include "tests/archive/archive_fixture.h"
#include "testing/test_support.h"
#include "tools/info/info_format.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;
using test::archivePath;
using test::runArchive;
using test::writeFile;

// Settings line for images whose settings the test does not look into. Prompts and file names
// carry the words searched for, so a word added here must not be one that a test expects to find
// in some images and not in others.
constexpr const char* kSettings = "Steps: 28, Sampler: DDIM, CFG scale: 7, Seed: 1234, Size: 512x512";

// Runs one search through the command itself, options and output format included, and hands back
// the printed paths in order. Exit code 1 means nothing was found and gives an empty vector, which
// callers compare against; code 2, a bad query or no index, fails here. EXPECT is used because
// gtest's ASSERT macros cannot return from a function that returns a value.
std::vector<std::string> searchPaths(const std::string& db, const std::string& query) {
    const test::CliRun run = runArchive({"--search", "--db", db, query});
    EXPECT_NE(run.code, 2) << query << ": " << run.err;
    return test::itemsOf(run.out);
}

// For results whose order the test leaves open: hits come newest first, and files written in quick
// succession have no order worth asserting. A set also hides a path listed twice.
std::set<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// Three runs over one tree check the four counts of the summary line against what the searches
// then find. Each run compares the disk with what the run before it stored, so the blocks cannot
// be reordered.
TEST(ArchiveIndex, FollowsTheTreeAddedChangedRemovedUnreadable) {
    test::ComApartment com;
    test::TempDir dir;
    const fs::path root = dir.path() / "pics";
    writeFile(root / "a.png", test::webuiPng("silver hair, cat ears", "lowres", kSettings));
    writeFile(root / "sub" / "b.png", test::webuiPng("猫耳, 夜桜", "bad hands", "Steps: 20, Sampler: Euler a, Seed: 5"));
    writeFile(root / "sub" / "deep" / "C.PNG", test::webuiPng("lantern light", "", "Steps: 30"));
    writeFile(root / "broken_cat.png", fixtures::bytesOf("not an image at all"));
    writeFile(root / "notes.txt", test::webuiPng("silver in a text file", "", kSettings));
    const std::string db = archivePath(dir.path() / "idx" / "archive.sqlite");
    const std::string top = archivePath(root);

    test::CliRun run = runArchive({"--index", "--db", db, top});
    ASSERT_EQ(run.code, 0) << run.err;
    // The four added are a.png, b.png, C.PNG with its upper-case ending, and broken_cat.png. An
    // unreadable image gets its entry too, so it counts both as added and as unreadable; notes.txt
    // counts as neither, although its bytes are a valid PNG.
    EXPECT_EQ(run.err, "tarnwick-info: 追加 4 件、更新 0 件、削除 0 件、読めない画像 1 件\n");
    const std::string a = archivePath(root / "a.png");
    const std::string b = archivePath(root / "sub" / "b.png");
    const std::string c = archivePath(root / "sub" / "deep" / "C.PNG");
    const std::string broken = archivePath(root / "broken_cat.png");
    EXPECT_EQ(searchPaths(db, "silver"), std::vector<std::string>{a});  // not the .txt
    EXPECT_EQ(searchPaths(db, "夜桜"), std::vector<std::string>{b});
    // One character is enough to match inside the longer word 猫耳; text without spaces has to be
    // found by its parts.
    EXPECT_EQ(searchPaths(db, "猫"), std::vector<std::string>{b});
    EXPECT_EQ(asSet(searchPaths(db, "cat")), (std::set<std::string>{a, broken}));  // the unreadable one by its name
    EXPECT_EQ(searchPaths(db, "image"), std::vector<std::string>{});  // never by its error text

    // Unchanged: nothing read again.
    run = runArchive({"--index", "--db", db, top});
    // The unreadable count covers what this run read, not what the index holds: broken_cat.png is
    // unchanged, so it is not tried again and the count drops from 1 to 0.
    EXPECT_EQ(run.err, "tarnwick-info: 追加 0 件、更新 0 件、削除 0 件、読めない画像 0 件\n");

    // Changed (another size and time), removed, added; then again without a path.
    writeFile(root / "sub" / "b.png", test::webuiPng("猫耳 and more, winter", "", kSettings));
    // Moved on by hand, so the new time differs from the stored one even where the file system
    // keeps coarse times and the rewrite falls within the same tick.
    fs::last_write_time(root / "sub" / "b.png", fs::last_write_time(root / "sub" / "b.png") + std::chrono::seconds(5));
    fs::remove(root / "a.png");
    writeFile(root / "new.png", test::webuiPng("silver moon", "", kSettings));
    run = runArchive({"--index", "--db", db});
    ASSERT_EQ(run.code, 0) << run.err;
    // One each: new.png added, b.png updated, a.png removed. The run was given no path, so the
    // folder came from the database.
    EXPECT_EQ(run.err, "tarnwick-info: 追加 1 件、更新 1 件、削除 1 件、読めない画像 0 件\n");
    EXPECT_EQ(searchPaths(db, "silver"), std::vector<std::string>{archivePath(root / "new.png")});
    // An update replaces the old text: the first prompt of b.png had this word, its second does
    // not.
    EXPECT_EQ(searchPaths(db, "夜桜"), std::vector<std::string>{});
    EXPECT_EQ(searchPaths(db, "winter"), std::vector<std::string>{b});
}

TEST(ArchiveIndex, LinksToFoldersAreNotFollowedLinksToFilesAre) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so the rest is still compiled on Windows but not run
    // there.
    GTEST_SKIP() << "MinGW's std::filesystem makes no links (\"Function not implemented\")";
#endif
    test::TempDir dir;
    const fs::path root = dir.path() / "pics";
    const fs::path elsewhere = dir.path() / "elsewhere";
    // "far" stands in both the prompt and the file name, so if folder-link were walked,
    // folder-link/far.png would turn up in the search as a second hit.
    writeFile(elsewhere / "far.png", test::webuiPng("far away", "", kSettings));
    fs::create_directories(root);
    fs::create_directory_symlink(elsewhere, root / "folder-link");
    fs::create_symlink(elsewhere / "far.png", root / "file-link.png");
    // Its target does not exist. Meeting such a link must not fail the run, which is what the exit
    // code below checks.
    fs::create_symlink(dir.path() / "nothing.png", root / "dangling.png");
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    const test::CliRun run = runArchive({"--index", "--db", db, archivePath(root)});
    ASSERT_EQ(run.code, 0) << run.err;
    // Stored under the link's own name, not resolved.
    EXPECT_EQ(searchPaths(db, "far"), std::vector<std::string>{archivePath(root / "file-link.png")});
}

// What --search --json prints is what tarnwick-info --json prints for the file:
// every prompt source, NovelAI's character prompts among them.
TEST(ArchiveIndex, JsonRecordIsTarnwickInfosRecord) {
    test::ComApartment com;
    test::TempDir dir;
    // The second character has an empty caption between two filled ones, and the negative captions
    // are filled for the first character alone. A record that lost the blanks or shifted positions
    // on its way through the database would differ from the one read straight from the file.
    const std::string novelAiComment =
        R"({"prompt": "2girls, dancing", "uc": "lowres", "steps": 28, "v4_prompt": {"caption": {"base_caption": "2girls", )"
        R"("char_captions": [{"char_caption": "girl, silver hair"}, {"char_caption": ""}, {"char_caption": "girl, red eyes"}]}}, )"
        R"("v4_negative_prompt": {"caption": {"char_captions": [{"char_caption": "bad hands"}, {"char_caption": ""}, {"char_caption": ""}]}}})";
    const struct {
        const char* name;
        fixtures::Bytes bytes;
        const char* query;
    } cases[] = {
        {"webui.png", test::webuiPng("silver hair", "lowres", kSettings + std::string(", Template: __hair__ girl")), "__hair__"},
        {"novelai.png", fixtures::pngWithChunks({fixtures::tEXt("Software", "NovelAI"), fixtures::tEXt("Comment", novelAiComment)}), "dancing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = dir.path() / c.name;
        writeFile(image, c.bytes);
        const std::string db = archivePath(dir.path() / "archive.sqlite");
        // Both cases share one database, so the second search runs with both images in it. Each
        // query has to match its own image alone, or the output would hold two records and the
        // comparison would fail.
        ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(image)}).code, 0);
        const test::CliRun run = runArchive({"--search", "--db", db, "--json", c.query});
        ASSERT_EQ(run.code, 0) << run.err;
        // The expected line is built without the database, from a fresh reading of the file. The
        // path goes through archivePath first, so it is spelled the way the index was given it.
        FileReport report;
        report.path = fromWtf8(archivePath(image));
        report.meta = readImageMetadata(image.u16string());
        EXPECT_EQ(run.out, formatJsonLine(report));
    }
}

// Random images from a small vocabulary, and queries over every kind of
// term: the index must answer exactly what the matcher says over all files.
TEST(ArchiveIndex, AnswersAreExactlyTheMatchersOverAGeneratedTree) {
    test::ComApartment com;
    test::TempDir dir;
    // Chosen to collide: words inside other words (猫 in 猫耳, "e" in "de"), pairs that differ in
    // case with and without accents, the control characters 1 and 2, and words that full-text or
    // query syntax would take for operators. "a\x01" and "b" are separate literals because a hex
    // escape takes in every hex digit that follows, and "\x01b" would be the single character
    // 0x1B.
    const std::vector<std::string> words = {
        "silver", "Silver_Armor", "cat ears", "猫耳", "猫", "夜桜", "1girl", "lowres", "(smile:1.2)", "<lora:x:0.8>",
        "ÉCOLE", "école", "de", "e", "a\x01" "b", "a\x02" "b", "x y", "\"quoted\"", "OR", "NEAR(a)", "Ab", "ab",
    };
    const std::vector<std::string> samplers = {"DDIM", "Euler a", "DPM++ 2M"};
    // The fixed seed makes a build draw the same tree at each run, so a failing query can be
    // repeated. Adding a draw anywhere below changes all the images generated after it.
    std::mt19937 random(7);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::vector<fs::path> files;
    for (int i = 0; i < 120; ++i) {
        std::string prompt, negative;
        for (int w = 0; w < 4; ++w) prompt += (w ? ", " : "") + pick(words);
        for (int w = 0; w < 2; ++w) negative += (w ? ", " : "") + pick(words);
        // Steps run from 20 to 22 and seeds from 0 to 3, a range small enough for queries such as
        // steps=21 or seed=1 to split the tree instead of matching all or nothing.
        std::string settings = "Steps: " + std::to_string(20 + random() % 3) + ", Sampler: " + pick(samplers) + ", Seed: " + std::to_string(random() % 4);
        // The same "key=value" text from two different settings.
        if (i % 7 == 0) settings += ", Model: x=y";
        // For i = 0 the name is "Model" and the value "x=y"; for i = 1 the name is "Model=x" and
        // the value "y". Joined by "=", both read "Model=x=y", so an index that looked at the
        // joined text alone could not keep them apart where the matcher does.
        if (i % 7 == 1) settings += ", Model=x: y";
        if (i % 5 == 0) settings += ", Template: " + pick(words);
        // For example i = 22 gives tree/sub/img22_de.png, as 22 % 3 is 1 and 22 % 11 is 0, while i
        // = 3 gives tree/top/img3.png. The "_de" names let the query "de" match through the path
        // when the prompt lacks the word.
        const fs::path file = dir.path() / "tree" / (i % 3 ? "sub" : "top") / ("img" + std::to_string(i) + (i % 11 == 0 ? "_de.png" : ".png"));
        writeFile(file, test::webuiPng(prompt, negative, settings));
        files.push_back(file);
    }
    // Begins like a PNG but breaks off within the signature, so reading it throws. It joins the
    // list by hand, because the matcher must judge it as well.
    writeFile(dir.path() / "tree" / "broken.png", fixtures::bytesOf("\x89PNG broken"));
    files.push_back(dir.path() / "tree" / "broken.png");
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(dir.path() / "tree")}).code, 0);

    std::vector<SearchFields> all;
    for (const fs::path& file : files) {
        // Stays empty when reading throws, and searchFieldsOf is then given the path without
        // metadata. That mirrors how the index treats an unreadable image, which can still be
        // found by its name. Other exception types are not caught and fail the test.
        std::optional<ImageMetadata> meta;
        try {
            meta = readImageMetadata(file.u16string());
        } catch (const std::runtime_error&) {
        }
        all.push_back(searchFieldsOf(archivePath(file), meta));
    }
    // Plain words, quoted phrases, settings, scoped terms, exclusions and OR, then text that SQL
    // or full-text search would read as syntax. Several are exclusions of terms with control
    // characters or short phrases: if the index merely narrows the candidates for a term,
    // excluding it is where a wrong shortcut would drop images. All queries share one database, so
    // one that damaged it would make the later ones fail as well.
    const char16_t* queries[] = {
        u"silver", u"SILVER", u"猫", u"猫耳", u"耳", u"-lowres", u"silver -lowres", u"de", u"e", u"E", u"\"cat ears\"",
        u"steps=21", u"sampler=\"dpm++ 2m\"", u"Sampler=\"Euler a\"", u"model=x=y", u"model=x", u"-steps=21 OR 猫",
        u"prompt:silver", u"negative:silver", u"-negative:lowres", u"path:sub", u"path:p", u"generator:webui", u"école",
        u"ÉCOLE", u"École", u"\"a\x01" "b\"", u"\x01", u"\"x y\"", u"\" y\"", u"\"\"\"quoted\"", u"quoted", u"\"OR\"",
        u"NEAR(a)", u"'; DROP TABLE image; --", u"ab", u"\"ab\" -Ab", u"(smile:1.2) OR <lora:x:0.8>", u"broken",
        u"img1 OR img2 -猫", u"-silver -猫 -de", u"_de", u"seed=3 seed=2 OR seed=1", u"1girl", u"\"1girl, \"",
        u"-model=x=y", u"-\"a\x01" "b\"", u"silver -\"a\x01" "b\"", u"-\" y\"", u"-\"x y\" OR 猫",
    };
    for (const char16_t* text : queries) {
        SCOPED_TRACE(toWtf8(text));
        const Query query = parseQuery(text);
        // The reference answer comes from a plain scan with queryMatches and no index. Both sides
        // get the same parsed query, so a parsing mistake would not show here; the test covers the
        // search itself.
        std::set<std::string> expected;
        for (const SearchFields& fields : all) {
            if (queryMatches(query, fields)) expected.insert(fields.path);
        }
        ArchiveDb archive = openArchiveForSearch(db);
        std::set<std::string> actual;
        // The temporary result lives through the loop because .hits is a data member of it; were
        // hits to become a function returning a reference, the result would need a named variable.
        // The empty options must not cap the number of hits, or the sets would differ.
        for (const SearchHit& hit : searchArchive(archive, query, {}).hits) actual.insert(hit.path);
        EXPECT_EQ(actual, expected);
    }
}

TEST(ArchiveIndex, NewestFirstTiesByPathAndLimit) {
    test::TempDir dir;
    const fs::path root = dir.path() / "t";
    // A day back, so that all the times set below lie in the past, the latest at 30 minutes after
    // this.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // The order here is not the expected one: b.png is written before a.png with the same time, so
    // listing ties in the order they were stored would fail.
    const std::pair<const char*, int> files[] = {{"b.png", 10}, {"a.png", 10}, {"z.png", 30}, {"é.png", 10}, {"c.png", 20}};
    for (const auto& [name, minutes] : files) {
        // Goes through fromWtf8 because a narrow string given straight to fs::path is read in the
        // system code page on Windows, which would spoil the "é".
        const fs::path file = root / fs::path(fromWtf8(name));
        writeFile(file, test::webuiPng("same prompt", "", kSettings));
        fs::last_write_time(file, base + std::chrono::minutes(minutes));
    }
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(root)}).code, 0);
    // preferred_separator is a wchar_t on Windows. The cast loses nothing, since both "/" and "\"
    // are ASCII.
    const std::string p = archivePath(root) + static_cast<char>(fs::path::preferred_separator);
    // z.png (30) and c.png (20) lead, then the three files at 10 by path. "é" comes after "b"
    // because its UTF-8 form starts with the byte C3, above all ASCII letters.
    EXPECT_EQ(searchPaths(db, "same"), (std::vector<std::string>{p + "z.png", p + "c.png", p + "a.png", p + "b.png", p + "é.png"}));
    const test::CliRun limited = runArchive({"--search", "--db", db, "--limit", "2", "-0", "prompt"});
    // With -0 each path ends in a null byte, the last one included. The byte is added as a char,
    // since a string literal holding it would end there and add nothing.
    EXPECT_EQ(limited.out, p + "z.png" + '\0' + p + "c.png" + '\0');
}

TEST(ArchiveIndex, NewReaderRulesReadEveryFileAgain) {
    test::TempDir dir;
    writeFile(dir.path() / "t" / "a.png", test::webuiPng("silver", "", kSettings));
    writeFile(dir.path() / "t" / "b.png", test::webuiPng("gold", "", kSettings));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(dir.path() / "t")}).code, 0);
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "archive.sqlite").string().c_str(), &raw), SQLITE_OK);
        // Lowers the stored number of the reading rules through plain SQLite, as if an index built
        // under other rules had been left behind. The result is not checked here: if the key did
        // not exist, nothing would change and the next run would report 0 added instead of 2.
        sqlite3_exec(raw, "UPDATE meta SET value = value - 1 WHERE key = 'rules'", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    const test::CliRun run = runArchive({"--index", "--db", db});
    // Counted as added, not updated: the old entries are dropped as a whole instead of being
    // compared, even though neither file changed on disk.
    EXPECT_EQ(run.err, "tarnwick-info: 追加 2 件、更新 0 件、削除 0 件、読めない画像 0 件\n");
    EXPECT_EQ(searchPaths(db, "gold").size(), 1u);
}

// A sidecar that comes, changes or goes beside an image without information
// of its own has that image read again, seen in the folder's listing; beside
// an image with information of its own it changes nothing, and neither does a
// link in a sidecar's place.
TEST(ArchiveIndex, SidecarsComeChangeAndGo) {
    test::TempDir dir;
    const fs::path root = dir.path() / "t";
    const fixtures::Bytes plain = fixtures::pngWithChunks({fixtures::tEXt("Comment", "plain")});
    writeFile(root / "a.png", plain);
    writeFile(root / "own.png", test::webuiPng("gold", "", kSettings));
    writeFile(root / "own.txt", fixtures::bytesOf("sidecar of own\nSteps: 2"));
    writeFile(root / "sub" / "c.png", plain);
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    // Returns the summary line, so each step below states in one comparison how many images its
    // change caused to be read again. The database is kept between calls, which makes every step
    // depend on those before it.
    const auto index = [&] {
        const test::CliRun run = runArchive({"--index", "--db", db, archivePath(root)});
        EXPECT_EQ(run.code, 0) << run.err;
        return run.err;
    };
    const auto summary = [](int added, int updated) {
        return "tarnwick-info: 追加 " + std::to_string(added) + " 件、更新 " + std::to_string(updated) +
               " 件、削除 0 件、読めない画像 0 件\n";
    };
    // a.png, own.png and sub/c.png. The sidecar own.txt, there from the start, is not counted as a
    // file of its own.
    EXPECT_EQ(index(), summary(3, 0));
    EXPECT_TRUE(searchPaths(db, "lighthouse").empty());

    writeFile(root / "a.txt", fixtures::bytesOf("a lighthouse\nSteps: 20"));
    // Changed in the same step as a.txt comes, so the single update expected next must be a.png
    // alone; a second one would mean own.png had been read again for its sidecar.
    writeFile(root / "own.txt", fixtures::bytesOf("changed beside own\nSteps: 3"));
    EXPECT_EQ(index(), summary(0, 1)) << "a sidecar come";
    EXPECT_EQ(searchPaths(db, "lighthouse"), (std::vector<std::string>{archivePath(root / "a.png")}));
    EXPECT_TRUE(searchPaths(db, "beside").empty()) << "an image with its own information keeps it";
    EXPECT_EQ(index(), summary(0, 0)) << "nothing moved";

    writeFile(root / "a.txt", fixtures::bytesOf("a windmill\nSteps: 20"));  // the same size, a later time
    fs::last_write_time(root / "a.txt", fs::last_write_time(root / "a.txt") + std::chrono::seconds(5));
    EXPECT_EQ(index(), summary(0, 1)) << "a sidecar changed";
    EXPECT_EQ(searchPaths(db, "windmill"), (std::vector<std::string>{archivePath(root / "a.png")}));
    EXPECT_TRUE(searchPaths(db, "lighthouse").empty());

    // SwarmUI's file is the second name tried: it stands in once the first is gone.
    writeFile(root / "a.swarm.json", fixtures::bytesOf(R"({"sui_image_params": {"prompt": "a swarm"}})"));
    // a.txt is still the sidecar in use, so a file that would be tried after it gives no reason to
    // read the image.
    EXPECT_EQ(index(), summary(0, 0)) << "a second sidecar behind the first";
    fs::remove(root / "a.txt");
    EXPECT_EQ(index(), summary(0, 1)) << "the first sidecar gone";
    EXPECT_EQ(searchPaths(db, "swarm"), (std::vector<std::string>{archivePath(root / "a.png")}));
    fs::remove(root / "a.swarm.json");
    // The image stays in the index, as the summary still says 0 removed; it is read again and
    // loses the text it had from the sidecar.
    EXPECT_EQ(index(), summary(0, 1)) << "every sidecar gone";
    EXPECT_TRUE(searchPaths(db, "swarm").empty());
#ifndef _WIN32
    writeFile(dir.path() / "elsewhere.txt", fixtures::bytesOf("a secret\nSteps: 1"));
    // c.png has no information of its own and no sidecar so far, so a link that was followed would
    // show up both as one update and as a hit for "secret".
    fs::create_symlink(dir.path() / "elsewhere.txt", root / "sub" / "c.txt");
    EXPECT_EQ(index(), summary(0, 0)) << "a link is no sidecar";
    EXPECT_TRUE(searchPaths(db, "secret").empty());
#endif
}

// An image indexed by itself has its sidecar looked for beside it too.
TEST(ArchiveIndex, AFileNamedByItselfSeesItsSidecar) {
    test::TempDir dir;
    writeFile(dir.path() / "a.png", fixtures::pngWithChunks({fixtures::tEXt("Comment", "plain")}));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    const std::string image = archivePath(dir.path() / "a.png");
    ASSERT_EQ(runArchive({"--index", "--db", db, image}).code, 0);
    // Written after the first run. The image keeps its bytes and its time, so the update below can
    // come from nothing but the sidecar.
    writeFile(dir.path() / "a.txt", fixtures::bytesOf("a lighthouse\nSteps: 20"));
    EXPECT_EQ(runArchive({"--index", "--db", db, image}).err,
              "tarnwick-info: 追加 0 件、更新 1 件、削除 0 件、読めない画像 0 件\n");
    EXPECT_EQ(searchPaths(db, "lighthouse"), (std::vector<std::string>{image}));
}

TEST(ArchiveIndex, ForgettingAFolderDropsItsImagesOnly) {
    test::TempDir dir;
    writeFile(dir.path() / "keep" / "a.png", test::webuiPng("silver kept", "", kSettings));
    writeFile(dir.path() / "drop" / "b.png", test::webuiPng("silver dropped", "", kSettings));
    writeFile(dir.path() / "drop2" / "c.png", test::webuiPng("silver sibling", "", kSettings));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    // Three runs, so each folder is recorded in its own right and can be forgotten on its own.
    for (const char* name : {"keep", "drop", "drop2"}) {
        ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(dir.path() / name)}).code, 0);
    }
    {
        // The archive is held in this block so that it is closed before the searches and the run
        // below open the same database.
        ArchiveDb archive = openArchiveForIndex(db, nullptr);
        const WriteCounts counts = forgetFolder(archive, archivePath(dir.path() / "drop"));
        EXPECT_EQ(counts.removed, 1u);
        // Listed by path, not in the order of indexing: "keep" went in first and comes last.
        EXPECT_EQ(indexedFolders(archive), (std::vector<std::string>{archivePath(dir.path() / "drop2"), archivePath(dir.path() / "keep")}));
    }
    // "drop2" shares the prefix "drop" but is another folder.
    EXPECT_EQ(asSet(searchPaths(db, "silver")),
              (std::set<std::string>{archivePath(dir.path() / "keep" / "a.png"), archivePath(dir.path() / "drop2" / "c.png")}));
    // Updating the folders left does not bring the forgotten one back.
    EXPECT_EQ(runArchive({"--index", "--db", db}).err, "tarnwick-info: 追加 0 件、更新 0 件、削除 0 件、読めない画像 0 件\n");
}

// One command line with its outcome. errPart has to occur somewhere in the error output; an empty
// one is found in any text, so such a row checks the exit code alone.
struct UsageCase {
    std::vector<std::string> args;
    int code;
    const char* errPart;
};

TEST(ArchiveCommand, ExitCodesAndMessages) {
    test::TempDir dir;
    writeFile(dir.path() / "t" / "-lowres.png", test::webuiPng("silver", "lowres", kSettings));
    writeFile(dir.path() / "t" / "x.png", test::webuiPng("gold", "", kSettings));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    const std::string missing = archivePath(dir.path() / "none.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(dir.path() / "t")}).code, 0);
    // Serves twice: as an ordinary image without "lowres", and in the last row of the table as a
    // file standing where a folder would have to be made.
    const std::string blocker = archivePath(dir.path() / "t" / "x.png");
    // Code 2 stands for a command line, query or database path that cannot be used, 1 for a search
    // without hits or an index that cannot be made, 0 for success. The ideographic space U+3000
    // counts as blank, so a query of it and a space is no query. "0012" is taken as 12. The rows
    // share one database, and the tree does not change between them, so indexing it again adds 0.
    const UsageCase cases[] = {
        {{"--search", "--db", db}, 2, "--search needs a query"},
        {{"--search", "--db", db, "\u3000", " "}, 2, "--search needs a query"},
        {{"--search", "--db", db, "\"open"}, 2, "引用符"},
        {{"--search", "--db", db, "a", "OR"}, 2, "OR の前とあと"},
        {{"--search", "--db", missing, "silver"}, 2, "索引がありません"},
        {{"--search", "--db", db, "--limit", "0", "silver"}, 2, "--limit needs"},
        {{"--search", "--db"}, 2, "--db needs"},
        {{"--search", "--db", db, "silver"}, 0, ""},
        {{"--search", "--db", db, "nothing-here"}, 1, ""},
        {{"--search", "--db", db, "-lowres"}, 0, ""},          // the query starts at -lowres
        {{"--index", "--db", db, "-j", "0"}, 2, "-j needs"},
        {{"--index", "--db", db, "--fast"}, 2, "unknown option --fast"},
        {{"--index", "--db", db, "-j", "0012", archivePath(dir.path() / "t")}, 0, "追加 0 件"},  // as reading takes -j
        {{"--index", "--db", db, archivePath(dir.path() / "t"), "-j", "2"}, 2, "-j after the paths: options come first"},
        {{"--search", "--db", db, "silver", "--limit", "3"}, 2, "--limit after the query: options come first"},
        {{"--search", "--db", db, "lantern", "-0"}, 2, "-0 after the query: options come first"},
        {{"--search", "--db", db, "gold", "--json"}, 2, "--json after the query: options come first"},
        {{"--search", "--db", db, "gold", "--db", db}, 2, "--db after the query: options come first"},
        {{"--search", "--db", db, "--jsn", "gold"}, 2, "unknown option --jsn"},
        {{"--search", "--db=" + db, "--limit=1", "silver"}, 0, ""},
        {{"--index", "--db", blocker + "/sub/archive.sqlite"}, 1, "索引のフォルダーを作れません"},
    };
    for (const UsageCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const test::CliRun run = runArchive(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    }
    // A file whose name starts with "-" is indexed after "--", and "-lowres" as a query excludes.
    EXPECT_EQ(searchPaths(db, "-lowres"), std::vector<std::string>{blocker});
    EXPECT_EQ(searchPaths(db, "lowres"), std::vector<std::string>{archivePath(dir.path() / "t" / "-lowres.png")});
    // After "--" an option is a word of the query: "--json" excludes "-json"
    // here, and the paths are printed as paths.
    const test::CliRun run = runArchive({"--search", "--db", db, "--", "--json", "gold"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, blocker + "\n");
}

// No reading thread, or only some, can be started: the index is built all the
// same, on the threads that did or on the calling one, and that is said once.
TEST(ArchiveIndex, ThreadsThatCannotStartLeaveTheReadingToThoseThatDid) {
    // With 0 the calling thread has to read all 20 images; with 2 the third attempt to start a
    // thread fails and the two running ones do the work.
    for (const std::size_t allowed : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(allowed);
        test::TempDir dir;
        for (int i = 0; i < 20; ++i) writeFile(dir.path() / "t" / ("p" + std::to_string(i) + ".png"), test::webuiPng("silver", "", kSettings));
        const std::string db = archivePath(dir.path() / "archive.sqlite");
        std::vector<std::string> notices;
        WriteCounts counts;
        {
            ArchiveDb archive = openArchiveForIndex(db, nullptr);
            const std::string paths[] = {archivePath(dir.path() / "t")};
            IndexOptions options;
            options.threads = 6;
            std::size_t started = 0;
            // Stands in for starting a thread and fails as std::thread's constructor does when the
            // system has none to give, with a std::system_error. The counter has no lock, which
            // relies on threads being started from one thread.
            options.startThread = [&](std::function<void()> body) {
                if (started == allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                ++started;
                return std::thread(std::move(body));
            };
            options.notice = [&](const std::string& message) { notices.push_back(message); };
            counts = indexArchive(archive, paths, options);
        }
        EXPECT_EQ(counts.added, 20u);
        EXPECT_EQ(searchPaths(db, "silver").size(), 20u);
        // Comparing the whole vector checks both the wording, with the number started out of 6,
        // and that a single notice was given for all the failed attempts.
        EXPECT_EQ(notices, std::vector<std::string>{threadsShortMessage(allowed, 6)});
    }
}

#ifndef _WIN32
// b is swapped for a link to a folder outside the tree after the walk listed
// it and before its image is read: nothing outside is stored under b's name.
TEST(ArchiveIndex, AFolderSwappedForALinkAfterTheWalkIsNotReadInstead) {
    test::TempDir dir;
    const fs::path tree = dir.path() / "tree";
    writeFile(tree / "a.png", test::webuiPng("inside a", "", kSettings));
    writeFile(tree / "b" / "inner.png", test::webuiPng("inside b", "", kSettings));
    writeFile(dir.path() / "outside" / "inner.png", test::webuiPng("secret outside", "", kSettings));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    {
        ArchiveDb archive = openArchiveForIndex(db, nullptr);
        const std::string paths[] = {archivePath(tree)};
        IndexOptions options;
        options.threads = 1;  // a.png, the first in path order, is read before b/inner.png
        // Called with an image's path after its stamp is taken and before its bytes are read. By
        // the time of a.png the walk has listed b/inner.png, so the swap falls between the listing
        // and the reading of that file.
        options.afterStamp = [&](const std::string& path) {
            if (path != archivePath(tree / "a.png")) return;
            // Moved aside, not deleted, so the file that was listed still exists and can be read
            // by way of the folder listed earlier.
            fs::rename(tree / "b", dir.path() / "b-aside");
            fs::create_directory_symlink(dir.path() / "outside", tree / "b");
        };
        indexArchive(archive, paths, options);
    }
    EXPECT_EQ(searchPaths(db, "secret"), std::vector<std::string>{});
    EXPECT_EQ(searchPaths(db, "\"inside a\""), std::vector<std::string>{archivePath(tree / "a.png")});
    // b/inner.png is what the folder listed held (read from it wherever it
    // went), or a file that could not be opened; never the file outside.
    const std::vector<std::string> inner = searchPaths(db, "path:inner");
    // Searched by path because the test accepts either outcome for its contents. The entry itself
    // must be there, under the name the walk saw.
    EXPECT_EQ(inner, std::vector<std::string>{archivePath(tree / "b" / "inner.png")});
}

TEST(ArchiveIndex, NamesAreKeptAsTheSystemsBytes) {
    test::TempDir dir;
    const std::string root = dir.path().string() + "/t";
    // The second name is not valid UTF-8: the bytes FF, FE and E9 stand alone. It must come back
    // byte for byte, since a replaced byte would name a file that does not exist.
    const std::string names[] = {"/夜桜フォルダー/猫.png", "/\xff\xfe latin1 \xe9.png", "/Ελληνικά.webp"};
    // All three get PNG bytes, the .webp one too. That it is found by its prompt below shows the
    // reader goes by the contents, not the ending.
    for (const std::string& name : names) writeFile(fs::path(root + name), test::webuiPng("silver", "", kSettings));
    const std::string db = dir.path().string() + "/archive.sqlite";
    ASSERT_EQ(runArchive({"--index", "--db", db, root}).code, 0);
    std::set<std::string> expected;
    for (const std::string& name : names) expected.insert(root + name);
    EXPECT_EQ(asSet(searchPaths(db, "silver")), expected);
    EXPECT_EQ(searchPaths(db, "latin1"), std::vector<std::string>{root + names[1]});
    EXPECT_EQ(searchPaths(db, "猫"), std::vector<std::string>{root + names[0]});
}
#endif

}  // namespace
}  // namespace viewer

namespace viewer {
namespace {

// A file rewritten after its stamp was taken and before its bytes were read:
// the index holds what was read, lists it by its time, and the next --index
// reads it again (once).
TEST(ArchiveIndex, AFileChangedWhileReadIsKeptAsReadAndReadAgainNextTime) {
    const fixtures::Bytes before = test::webuiPng("before the change", "", kSettings);
    const fixtures::Bytes grown = test::webuiPng("after the change, with a longer prompt", "", kSettings);
    // The replacement has another length than the first version in both cases. The first 20 bytes
    // of a PNG are the 8-byte signature, the length and type of the IHDR chunk, and the width; the
    // header breaks off there, so that case counts as unreadable.
    const struct {
        const char* name;
        fixtures::Bytes replacement;
        std::vector<std::string> afterFinds;  // what a search for "after" finds, as file names
        std::size_t unreadable;
    } cases[] = {
        {"grown into another image", grown, {"changing.png"}, 0},
        {"cut short", fixtures::Bytes(before.begin(), before.begin() + 20), {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ComApartment com;
        test::TempDir dir;
        const fs::path root = dir.path() / "pics";
        writeFile(root / "older.png", test::webuiPng("an older picture", "", kSettings));
        // An hour older, so the newest-first check below does not hang on how quickly the two
        // files were written.
        fs::last_write_time(root / "older.png", fs::last_write_time(root / "older.png") - std::chrono::hours(1));
        writeFile(root / "changing.png", before);
        const std::string db = archivePath(dir.path() / "archive.sqlite");
        const std::string changing = archivePath(root / "changing.png");

        {
            ArchiveDb archive = openArchiveForIndex(db, nullptr);
            const std::string paths[] = {archivePath(root)};
            IndexOptions options;
            int rewrites = 0;
            // Rewrites the file in the gap between stamp and reading, so the stamp belongs to the
            // old bytes and the contents read are the new ones. The count proves the hook ran once
            // for this image; without it, a hook that was not called would go unnoticed.
            options.afterStamp = [&](const std::string& path) {
                if (path != changing) return;
                ++rewrites;
                writeFile(root / "changing.png", c.replacement);
            };
            const WriteCounts counts = indexArchive(archive, paths, options);
            EXPECT_EQ(rewrites, 1);
            EXPECT_EQ(counts.added, 2u);
            EXPECT_EQ(counts.unreadable, c.unreadable);
        }
        // What was read is what is found.
        EXPECT_EQ(searchPaths(db, "before"), std::vector<std::string>{});
        std::vector<std::string> expected;
        for (const std::string& name : c.afterFinds) expected.push_back(archivePath(root / name));
        EXPECT_EQ(searchPaths(db, "after"), expected);
        // It keeps a time of its own: newest first, above the older file.
        EXPECT_EQ(searchPaths(db, "path:png"), (std::vector<std::string>{changing, archivePath(root / "older.png")}));

        // Read again at the next --index, then settled.
        test::CliRun run = runArchive({"--index", "--db", db});
        ASSERT_EQ(run.code, 0) << run.err;
        // Nothing touched the file since the last run. It is read again because what was stored
        // for it does not pass as up to date, and the cut file is reported unreadable a second
        // time.
        EXPECT_EQ(run.err, "tarnwick-info: 追加 0 件、更新 1 件、削除 0 件、読めない画像 " + std::to_string(c.unreadable) + " 件\n");
        EXPECT_EQ(searchPaths(db, "after"), expected);
        run = runArchive({"--index", "--db", db});
        // This time stamp and contents belonged together, so the file counts as unchanged. That
        // holds for the cut one as well: an unreadable image is not tried again until it changes.
        EXPECT_EQ(run.err, "tarnwick-info: 追加 0 件、更新 0 件、削除 0 件、読めない画像 0 件\n");
    }
}

}  // namespace
}  // namespace viewer
