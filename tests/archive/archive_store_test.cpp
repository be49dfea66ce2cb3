// The index as a store kept for years: an index of the older layout opens with
// its folders, what is not an index is left alone, a damaged one is moved
// aside with its folders kept, and no delete of a full-text row depends on
// deriving its texts again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <set>
#include <thread>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "archive/archive_db.h"
#include "archive/archive_layout.h"
#include "archive/archive_search.h"
#include "archive/fts_texts.h"
#include "archive/indexer.h"
#include "archive/query.h"
#include "archive/search_fields.h"
#include "archive/stored_record.h"
#include "archive/value_store.h"
#include "tests/archive/archive_fixture.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;
using test::archivePath;
using test::runArchive;
using test::writeFile;

const fs::path kSourceDir = TARNWICK_SOURCE_DIR;

// A connection of the test's own, for looking at and damaging the file.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const fs::path& path) { sqlite3_open(archivePath(path).c_str(), &db); }
    ~RawDb() { sqlite3_close(db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db); }
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
            out.emplace_back(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        }
        sqlite3_finalize(st);
        return out;
    }
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// samples/ laid out as the fixture index saw it (see old_index/make_layout2_index.sh).
void writeFixtureTree(const fs::path& root) {
    for (const char* name : {"comfyui.png", "novelai.png", "no-text.png", "webui-exif.jpg"}) {
        fs::create_directories(root);
        fs::copy_file(kSourceDir / "samples" / name, root / name);
    }
    for (const char* name : {"webui-template-hires.png", "webui-exif.webp"}) {
        fs::create_directories(root / "sub");
        fs::copy_file(kSourceDir / "samples" / name, root / "sub" / name);
    }
}

// The fixture's folder and image paths moved to `root`, as a user who moved
// the folder and the index together would have them.
void relocateFixture(const fs::path& index, const fs::path& root) {
    RawDb raw(index);
    const std::vector<std::string> folders = raw.column("SELECT path FROM folder");
    ASSERT_EQ(folders.size(), 1u);
    const std::string old = folders[0];
    const std::string now = archivePath(root);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.db, "UPDATE image SET path = ?2 WHERE path = ?1", -1, &st, nullptr);
    for (const std::string& path : raw.column("SELECT path FROM image")) {
        std::string rest = path.substr(old.size());
#ifdef _WIN32
        std::replace(rest.begin(), rest.end(), '/', '\\');
#endif
        const std::string moved = now + rest;
        sqlite3_reset(st);
        sqlite3_bind_blob(st, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, moved.data(), static_cast<int>(moved.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(raw.db, "UPDATE folder SET path = ?1", -1, &st, nullptr);
    sqlite3_bind_blob(st, 1, now.data(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
}

std::string searchOut(const std::string& db, const std::vector<std::string>& tail) {
    std::vector<std::string> args = {"--search", "--db", db};
    args.insert(args.end(), tail.begin(), tail.end());
    const test::CliRun run = runArchive(args);
    EXPECT_NE(run.code, 2) << run.err;
    return run.out;
}

TEST(ArchiveStore, AnIndexOfTheOlderLayoutOpensWithItsFoldersAndAnswersAsAFreshOne) {
    // The in-process --index reads the JPEG's EXIF through WIC on Windows: its
    // reading threads join this thread's multithreaded apartment. Without one
    // the JPEG is unread on both sides and the comparison misses it.
    [[maybe_unused]] const test::ComApartment com;
    test::TempDir dir;
    const fs::path old = dir.path() / "old.sqlite";
    fs::copy_file(kSourceDir / "tests" / "archive" / "old_index" / "layout2.sqlite", old);
    const fs::path root = dir.path() / "pics";
    writeFixtureTree(root);
    relocateFixture(old, root);
    const std::string oldDb = archivePath(old);

    // Not yet migrated: a search or a count says to update it first and
    // leaves it as it is.
    const std::string before = readAll(old);
    test::CliRun run;
    for (const std::vector<std::string>& reading : {std::vector<std::string>{"--search", "--db", oldDb, "girl"},
                                                     std::vector<std::string>{"--facets", "--db", oldDb}}) {
        SCOPED_TRACE(reading[0]);
        run = runArchive(reading);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find("先に --index で更新してください"), std::string::npos) << run.err;
        EXPECT_EQ(readAll(old), before);
    }

    // One --index without a path: its folder is still known and read.
    run = runArchive({"--index", "--db", oldDb});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "old.sqlite.bad"));
    {
        ArchiveDb archive = openArchiveForIndex(oldDb, nullptr);
        EXPECT_EQ(indexedFolders(archive), std::vector<std::string>{archivePath(root)});
    }
    {
        RawDb raw(old);
        EXPECT_EQ(raw.column("PRAGMA application_id"), std::vector<std::string>{std::to_string(kArchiveApplicationId)});
        EXPECT_EQ(raw.column("SELECT value FROM meta WHERE key = 'layout'"), std::vector<std::string>{std::to_string(kArchiveLayoutVersion)});
        EXPECT_EQ(raw.column("SELECT count(*) FROM meta WHERE key = 'schema'"), std::vector<std::string>{"0"});
    }

    const std::string freshDb = archivePath(dir.path() / "fresh.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", freshDb, archivePath(root)}).code, 0);
    const std::vector<std::vector<std::string>> queries = {
        {"path:png"}, {"girl"}, {"--json", "path:sub"}, {"-0", "a"}, {"lowres"}, {"steps=20"}, {"--json", "path:."},
        {"ComfyUI"}, {"NovelAI"}, {"-hires"}};
    for (const auto& query : queries) {
        SCOPED_TRACE(query.back());
        EXPECT_EQ(searchOut(oldDb, query), searchOut(freshDb, query));
    }
    EXPECT_NE(searchOut(oldDb, {"path:."}), "");  // the comparison compared something
    // and a JPEG read on both sides: its EXIF prompt is found, not an unread image's nothing
    for (const std::string& db : {oldDb, freshDb}) {
        EXPECT_EQ(searchOut(db, {"path:jpg", "mountain"}), archivePath(root / "webui-exif.jpg") + "\n") << db;
    }
}

// The prints of a search, one name a line, in name order: a fresh index and
// one whose stamps came from elsewhere order the newest first differently.
std::vector<std::string> sortedHits(const std::string& db, const std::string& term) {
    const test::CliRun run = runArchive({"--search", "--db", db, "-0", term});
    EXPECT_EQ(run.code == 0 || run.code == 1, true) << term << ": " << run.err;
    std::vector<std::string> out;
    for (std::size_t at = 0, end; (end = run.out.find('\0', at)) != std::string::npos; at = end + 1) out.push_back(run.out.substr(at, end - at));
    std::sort(out.begin(), out.end());
    return out;
}

// An index whose values are kept in the first form of the value tables (a
// row per value and image with an index of them by image; see
// old_index/make_values1_index.sh) has them made again from its stored
// records when it is next opened for writing: no file is read, the tables
// of that form are gone, and its facets and value terms answer as a fresh
// index's do.
TEST(ArchiveStore, ValuesKeptInTheFirstFormAreMadeAgainFromTheStoredRecords) {
    // The fresh index reads the JPEG's EXIF through WIC on Windows: its
    // reading threads join this thread's multithreaded apartment.
    [[maybe_unused]] const test::ComApartment com;
    test::TempDir dir;
    const fs::path old = dir.path() / "old.sqlite";
    fs::copy_file(kSourceDir / "tests" / "archive" / "old_index" / "values1.sqlite", old);
    const fs::path root = dir.path() / "pics";
    writeFixtureTree(root);
    relocateFixture(old, root);
    const std::string oldDb = archivePath(old);
    const std::string freshDb = archivePath(dir.path() / "fresh.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", freshDb, archivePath(root)}).code, 0);

    // Not yet made again: a search says to update it first and leaves it as it is.
    const std::string before = readAll(old);
    test::CliRun run = runArchive({"--search", "--db", oldDb, "model:sd"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("--index"), std::string::npos) << run.err;
    EXPECT_EQ(readAll(old), before);

    // Without the pictures, whatever is made comes from the stored records.
    fs::remove_all(root);
    { ArchiveDb archive = openArchiveForIndex(oldDb, nullptr); }
    {
        RawDb raw(old);
        EXPECT_EQ(raw.column("SELECT value FROM meta WHERE key = 'values'"), std::vector<std::string>{std::to_string(kValueDerivationVersion)});
        EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE name IN ('image_facet', 'image_facet_by_image', 'image_number_by_image')"),
                  std::vector<std::string>{});
        EXPECT_EQ(raw.column("SELECT count(*) FROM image"), std::vector<std::string>{"6"});
    }

    for (const char* query : {"", "model:sd", "has:lora"}) {
        SCOPED_TRACE(query);
        std::vector<std::string> args = {"--facets", "--json", "--top", "1000"};
        if (*query) args.push_back(query);
        std::vector<std::string> oldArgs = args, freshArgs = args;
        oldArgs.insert(oldArgs.begin() + 1, {"--db", oldDb});
        freshArgs.insert(freshArgs.begin() + 1, {"--db", freshDb});
        const test::CliRun got = runArchive(oldArgs);
        ASSERT_EQ(got.code, 0) << got.err;
        EXPECT_EQ(got.out, runArchive(freshArgs).out);
    }
    EXPECT_NE(runArchive({"--facets", "--db", oldDb, "--json"}).out.find("sd_xl_base_1.0.safetensors"), std::string::npos);

    const char* terms[] = {"model:sd", "model:novelai", "sampler:euler", "lora:add_detail", "lora:flat2", "tag:\"blue eyes\"",
                           "tag:夜桜", "has:lora", "-has:info", "has:negative", "steps=20..", "\"CFG scale\"=..7", "seed>0",
                           "width=..800", "-sampler:\"euler a\""};
    std::size_t found = 0;
    for (const char* term : terms) {
        SCOPED_TRACE(term);
        const std::vector<std::string> hits = sortedHits(oldDb, term);
        EXPECT_EQ(hits, sortedHits(freshDb, term));
        found += hits.size();
    }
    EXPECT_GT(found, std::size(terms));  // the terms found images, not only nothing alike
}

struct ForeignCase {
    const char* name;
    std::function<void(const fs::path&)> make;
};

TEST(ArchiveStore, WhatIsNotAnIndexIsNeverTouched) {
    const ForeignCase cases[] = {
        {"bytes that are no database", [](const fs::path& p) { writeFile(p, fixtures::Bytes(8192, 0x5A)); }},
        {"another program's database",
         [](const fs::path& p) {
             RawDb raw(p);
             raw.exec("CREATE TABLE notes(x); INSERT INTO notes VALUES('mine')");
         }},
        {"another program's application_id",
         [](const fs::path& p) {
             RawDb raw(p);
             raw.exec("PRAGMA application_id=1234; CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER); INSERT INTO meta VALUES('schema', 2)");
         }},
        {"an index of a newer layout",
         [](const fs::path& p) {
             RawDb raw(p);
             raw.exec("PRAGMA application_id=" + std::to_string(kArchiveApplicationId) +
                      "; CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER); INSERT INTO meta VALUES('layout', 99)");
         }},
    };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        writeFile(dir.path() / "t" / "a.png", test::webuiPng("silver", "", "Steps: 20"));
        const fs::path file = dir.path() / "archive.sqlite";
        c.make(file);
        const std::string bytes = readAll(file);
        const std::string db = archivePath(file);

        test::CliRun run = runArchive({"--index", "--db", db, archivePath(dir.path() / "t")});
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find(db), std::string::npos) << run.err;
        run = runArchive({"--search", "--db", db, "silver"});
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find(db), std::string::npos) << run.err;
        if (std::string(c.name) != "an index of a newer layout") {
            EXPECT_NE(run.err.find("--db"), std::string::npos) << run.err;
        }

        EXPECT_EQ(readAll(file), bytes);
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) entries += entry.path().filename() != "t";
        EXPECT_EQ(entries, 1u) << "nothing moved aside or made beside it";
    }
}

// Overwrites the pages of the image table's tree: quick_check fails, the
// header, the table list and the folder list can still be read.
void damageImageTable(const fs::path& file) {
    std::int64_t root = 0;
    std::int64_t pageSize = 0;
    {
        RawDb raw(file);
        const std::vector<std::string> pages = raw.column("SELECT rootpage FROM sqlite_master WHERE name = 'image'");
        ASSERT_EQ(pages.size(), 1u);
        root = std::stoll(pages[0]);
        pageSize = std::stoll(raw.column("PRAGMA page_size").at(0));
    }
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekp((root - 1) * pageSize);
    const std::string junk(static_cast<std::size_t>(pageSize), '\x5A');
    io.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST(ArchiveStore, ADamagedIndexIsMovedAsideKeepingItsFoldersAndTheThreeNewestCopies) {
    test::TempDir dir;
    const fs::path root = dir.path() / "pics";
    writeFile(root / "a.png", test::webuiPng("silver lantern", "", "Steps: 20"));
    const fs::path file = dir.path() / "archive.sqlite";
    const std::string db = archivePath(file);
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(root)}).code, 0);

    const char* copies[] = {"archive.sqlite.bad", "archive.sqlite.bad.1", "archive.sqlite.bad.2", "archive.sqlite.bad.3"};
    for (std::size_t round = 0; round < std::size(copies); ++round) {
        SCOPED_TRACE(round);
        damageImageTable(file);
        const test::CliRun run = runArchive({"--index", "--db", db});  // no path: the kept folder list is what is read
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find(archivePath(dir.path() / copies[round]) + " によけて"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("追加 1 件"), std::string::npos) << run.err;
        EXPECT_EQ(searchOut(db, {"lantern"}), archivePath(root / "a.png") + "\n");
        EXPECT_TRUE(fs::exists(dir.path() / copies[round]));
        if (round == 3) {
            EXPECT_NE(run.err.find("古い " + archivePath(dir.path() / copies[0]) + " は削除しました"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(dir.path() / copies[0]));
        }
    }
}

// Page 1 of an index damaged in each way it can be: SQLite's header (its
// fields, the page size, the application_id) and the schema table's tree
// that starts at byte 100. What SQLite's header rejects as not a database,
// or what no longer says it is ours, is left exactly as it is; a newer
// SQLite's file is left as a newer program's; the rest of ours is moved aside.
enum class Page1Outcome { MovedAside, NotAnIndex, Newer };

struct Page1Damage {
    const char* name;
    std::function<void(std::string& file, std::size_t pageSize)> damage;
    Page1Outcome outcome;
    int searchCode = 2;  // a later SQLite's write version still reads
};

std::function<void(std::string&, std::size_t)> overwrite(std::size_t at, std::string bytes) {
    return [at, bytes](std::string& file, std::size_t) { file.replace(at, bytes.size(), bytes); };
}

std::string bigEndian32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

TEST(ArchiveStore, EachDamageOfTheFirstPageIsToldOursAndDamagedOrNotAnIndex) {
    const Page1Damage cases[] = {
        {"the magic overwritten", overwrite(0, std::string(16, '\0')), Page1Outcome::NotAnIndex},
        {"a page size that is no power of two", overwrite(16, std::string("\x03\x00", 2)), Page1Outcome::NotAnIndex},
        {"payload fractions SQLite refuses", overwrite(21, std::string(3, '\0')), Page1Outcome::NotAnIndex},
        {"the application_id overwritten", overwrite(68, "ZZZZ"), Page1Outcome::NotAnIndex},
        {"a read version of a later SQLite", overwrite(19, "\x03"), Page1Outcome::Newer},
        {"a write version of a later SQLite", overwrite(18, "\x03"), Page1Outcome::Newer, 0},
        {"half the page size", overwrite(16, std::string("\x10\x00", 2)), Page1Outcome::MovedAside},
        {"twice the page size", overwrite(16, std::string("\x40\x00", 2)), Page1Outcome::MovedAside},
        {"a page count past the file's end", overwrite(28, bigEndian32(100000)), Page1Outcome::MovedAside},
        {"an unknown schema format", overwrite(44, bigEndian32(9)), Page1Outcome::MovedAside},
        {"a text encoding it was not written in", overwrite(56, bigEndian32(3)), Page1Outcome::MovedAside},
        {"the schema tree's page header", overwrite(100, std::string(12, 'Z')), Page1Outcome::MovedAside},
        {"the schema tree's cell pointers", overwrite(108, std::string(40, 'Z')), Page1Outcome::MovedAside},
        {"the schema's cells at the page's end",
         [](std::string& file, std::size_t pageSize) { file.replace(pageSize - 2000, 2000, std::string(2000, 'Z')); },
         Page1Outcome::MovedAside},
        {"the second half of the page",
         [](std::string& file, std::size_t pageSize) { file.replace(pageSize / 2, pageSize / 2, std::string(pageSize / 2, 'Z')); },
         Page1Outcome::MovedAside},
    };
    for (const Page1Damage& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path root = dir.path() / "pics";
        writeFile(root / "a.png", test::webuiPng("silver lantern", "", "Steps: 20"));
        const fs::path file = dir.path() / "archive.sqlite";
        const std::string db = archivePath(file);
        ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(root)}).code, 0);
        ASSERT_FALSE(fs::exists(archivePath(file) + "-wal"));  // every page is in the file itself
        std::string bytes = readAll(file);
        const std::size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8 | static_cast<unsigned char>(bytes[17]));
        ASSERT_EQ(bytes.substr(68, 4), "Trnk");
        c.damage(bytes, pageSize);
        writeFile(file, fixtures::Bytes(bytes.begin(), bytes.end()));

        // Refused by name; a damaged index of ours is said to be one, to be made again.
        if (c.searchCode == 2) {
            const test::CliRun search = runArchive({"--search", "--db", db, "lantern"});
            EXPECT_EQ(search.code, 2) << search.err;
            EXPECT_NE(search.err.find(db), std::string::npos) << search.err;
            if (c.outcome == Page1Outcome::MovedAside) {
                EXPECT_NE(search.err.find("壊れています"), std::string::npos) << search.err;
            }
        }
        const test::CliRun run = runArchive({"--index", "--db", db, archivePath(root)});
        if (c.outcome == Page1Outcome::MovedAside) {
            EXPECT_EQ(run.code, 0) << run.err;
            if (run.code != 0) continue;
            EXPECT_NE(run.err.find(archivePath(dir.path() / "archive.sqlite.bad") + " によけて"), std::string::npos) << run.err;
            EXPECT_EQ(readAll(dir.path() / "archive.sqlite.bad"), bytes);
            EXPECT_EQ(searchOut(db, {"lantern"}), archivePath(root / "a.png") + "\n");
            continue;
        }
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find(db), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.outcome == Page1Outcome::Newer ? "新しい版" : "--db"), std::string::npos) << run.err;
        EXPECT_EQ(readAll(file), bytes);
        std::set<std::string> beside;
        for (const auto& entry : fs::directory_iterator(dir.path())) beside.insert(entry.path().filename().string());
        EXPECT_EQ(beside, (std::set<std::string>{"archive.sqlite", "pics"})) << "nothing moved aside or made beside it";
        if (c.searchCode == 0) {
            EXPECT_EQ(runArchive({"--search", "--db", db, "lantern"}).out, archivePath(root / "a.png") + "\n");
        }
    }
}

PreparedImage preparedWith(const std::string& path, const std::string& prompt, const FtsTexts& fts) {
    SearchFields fields;
    fields.hasInfo = true;
    fields.path = path;
    fields.prompt = prompt;
    PreparedImage image;
    image.path = path;
    image.size = 10;
    image.mtime = 20;
    image.fields = encodeSearchFields(fields);
    image.texts = packStoredTexts(std::nullopt, "x");
    image.fts = fts;
    return image;
}

std::vector<std::string> gram3Rows(const fs::path& file, const std::string& trigram) {
    RawDb raw(file);
    return raw.column("SELECT rowid FROM gram3 WHERE gram3 MATCH '\"" + trigram + "\"'");
}

// The rows of an image written by an older derivation (here: texts made
// otherwise than today's ftsTextsOf, with the older version recorded) are
// made again when the index is opened, so that they are forgotten when the
// image changes and when it goes.
TEST(ArchiveStore, FullTextRowsOfAnOlderDerivationAreForgotten) {
    test::TempDir dir;
    const fs::path file = dir.path() / "archive.sqlite";
    const std::string path = archivePath(dir.path() / "a.png");
    SearchFields older;
    older.prompt = "silver, older derivation";
    const FtsTexts olderTexts = ftsTextsOf(older);
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "changed" : "removed");
        fs::remove(file);
        {
            ArchiveDb archive = openArchiveForIndex(archivePath(file), nullptr);
            WriteCounts counts;
            const PreparedImage first = preparedWith(path, "silver", olderTexts);
            writeImages(archive, std::span(&first, 1), {}, counts);
            ASSERT_EQ(gram3Rows(file, "der").size(), 1u);
            setMeta(archive.db.get(), "fts", kFtsDerivationVersion - 1);
        }
        ArchiveDb archive = openArchiveForIndex(archivePath(file), nullptr);
        WriteCounts counts;
        if (changed) {
            PreparedImage second = preparedWith(path, "gold", {});
            second.size = 11;
            second.fts = ftsTextsOf(decodeSearchFields(second.fields));
            writeImages(archive, std::span(&second, 1), {}, counts);
        } else {
            const std::int64_t id = storedAt(archive, path)->id;
            writeImages(archive, {}, std::span(&id, 1), counts);
        }
        EXPECT_EQ(gram3Rows(file, "der"), std::vector<std::string>{});
        EXPECT_EQ(gram3Rows(file, "sil"), std::vector<std::string>{});
        EXPECT_EQ(gram3Rows(file, "gol").size(), changed ? 1u : 0u);
    }
}

// One record whose stored fields do not decode: searches go on without it and
// say so, and the next --index drops it and reads its image again.
TEST(ArchiveStore, ARecordThatDoesNotDecodeIsSkippedThenReadAgain) {
    test::TempDir dir;
    const fs::path root = dir.path() / "pics";
    for (const char* name : {"a.png", "b.png", "c.png"}) writeFile(root / name, test::webuiPng(std::string("silver ") + name, "", "Steps: 20"));
    const fs::path file = dir.path() / "archive.sqlite";
    const std::string db = archivePath(file);
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(root)}).code, 0);
    {
        RawDb raw(file);
        raw.exec("UPDATE content SET fields = x'02ff' WHERE id = (SELECT id FROM image WHERE substr(path, -5) = CAST('b.png' AS BLOB))");
        ASSERT_EQ(sqlite3_changes(raw.db), 1);
    }
    const std::string a = archivePath(root / "a.png");
    const std::string c = archivePath(root / "c.png");
    const struct {
        std::vector<std::string> args;
        std::size_t lines;
    } searches[] = {
        {{"silver"}, 2},              // sifted: the damaged record's fields are needed
        {{"--json", "path:png"}, 2},  // printed: its record is needed
    };
    for (const auto& c : searches) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"--search", "--db", db};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliRun run = runArchive(args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(test::itemsOf(run.out).size(), c.lines) << run.out;
        EXPECT_EQ(run.out.find("\n\n"), std::string::npos);
        EXPECT_NE(run.err.find("壊れた索引の記録 1 件を飛ばしました"), std::string::npos) << run.err;
    }
    EXPECT_EQ(searchOut(db, {"silver"}), c + "\n" + a + "\n");  // newest first

    // The file is unchanged; the record is read again all the same.
    const test::CliRun run = runArchive({"--index", "--db", db});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("索引の記録 1 件が壊れていたので外しました"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("追加 1 件"), std::string::npos) << run.err;
    const test::CliRun all = runArchive({"--search", "--db", db, "silver"});
    EXPECT_EQ(test::itemsOf(all.out).size(), 3u) << all.out;
    EXPECT_EQ(all.err, "");
}

// A record another --index drops between the search and its printing is left
// out, not printed as an empty line.
TEST(ArchiveStore, ARecordDroppedBeforeItIsPrintedIsLeftOut) {
    test::TempDir dir;
    const fs::path root = dir.path() / "pics";
    for (const char* name : {"a.png", "b.png"}) writeFile(root / name, test::webuiPng("silver", "", "Steps: 20"));
    const std::string db = archivePath(dir.path() / "archive.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(root)}).code, 0);
    test::CliRun run;
    ArchiveHost host;
    host.out = [&](std::string_view text) { run.out += text; };
    host.err = [&](std::string_view text) { run.err += text; };
    host.afterSearch = [&] {
        fs::remove(root / "b.png");
        const test::CliRun index = runArchive({"--index", "--db", db});
        EXPECT_NE(index.err.find("削除 1 件"), std::string::npos) << index.err;
    };
    const std::vector<std::string> args = {"--search", "--db", db, "--json", "silver"};
    run.code = runArchiveCommand(args, host);
    EXPECT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> lines = test::itemsOf(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_NE(lines[0].find("a.png"), std::string::npos) << lines[0];
}

// Another writer holding the index: the wait is said after a moment, bounded,
// ended by a stop, and over as soon as the other writer commits.
TEST(ArchiveStore, AWaitForAnotherWriterIsSaidBoundedAndStoppable) {
    using namespace std::chrono_literals;
    test::TempDir dir;
    const fs::path file = dir.path() / "archive.sqlite";
    const std::string db = archivePath(file);
    openArchiveForIndex(db, nullptr);
    enum class End { GiveUp, Stop, Commit };
    for (const End end : {End::GiveUp, End::Stop, End::Commit}) {
        SCOPED_TRACE(static_cast<int>(end));
        RawDb other(file);
        other.exec("BEGIN IMMEDIATE; INSERT INTO folder(path) VALUES(x'00')");
        std::atomic<bool> stop{false};
        std::vector<std::string> notices;
        ArchiveOpenOptions options;
        options.notice = [&](const std::string& message) { notices.push_back(message); };
        options.busy.noticeAfter = 50ms;
        options.busy.giveUpAfter = end == End::GiveUp ? 300ms : 0ms;
        options.busy.stop = &stop;
        std::thread ender([&] {
            std::this_thread::sleep_for(200ms);
            if (end == End::Stop) stop = true;
            if (end == End::Commit) other.exec("COMMIT");
        });
        const auto start = std::chrono::steady_clock::now();
        const std::string message = test::messageOf([&] { openArchiveForIndex(db, options); });
        const auto waited = std::chrono::steady_clock::now() - start;
        ender.join();
        EXPECT_EQ(message, end == End::Commit ? "<no error>" : kBusyGaveUpMessage);
        EXPECT_EQ(notices, std::vector<std::string>{kBusyWaitingMessage});
        EXPECT_LT(waited, 5s);  // not SQLite's own timeout, nor for ever
        if (end != End::Commit) other.exec("ROLLBACK");
    }
}

#ifndef _WIN32
// Runs `body` in a child process that cannot write the test's files: as
// "nobody" when the tests run as root (root writes anywhere), else as itself.
test::CliRun runUnprivileged(const std::function<test::CliRun()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                 ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            ::_exit(99);
        }
        const test::CliRun run = body();
        const std::string both = run.out + '\0' + run.err;
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], both.data(), both.size());
        ::_exit(run.code);
    }
    ::close(pipeFds[1]);
    std::string both;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) both.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    test::CliRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::size_t cut = both.find('\0');
    run.out = both.substr(0, cut);
    if (cut != std::string::npos) run.err = both.substr(cut + 1);
    return run;
}

// An index in a folder it may not write to (a read-only mount, another user's
// folder): its -shm cannot be made, and it is searched all the same.
TEST(ArchiveStore, AnIndexThatCannotBeWrittenIsSearched) {
    test::TempDir dir;
    const fs::path root = dir.path() / "pics";
    writeFile(root / "a.png", test::webuiPng("silver", "", "Steps: 20"));
    const fs::path folder = dir.path() / "index";
    const std::string db = archivePath(folder / "archive.sqlite");
    ASSERT_EQ(runArchive({"--index", "--db", db, archivePath(root)}).code, 0);
    ASSERT_FALSE(fs::exists(folder / "archive.sqlite-shm"));
    // Readable by all, writable by none.
    for (const fs::path& p : {dir.path(), folder}) ::chmod(p.c_str(), 0555);
    ::chmod((folder / "archive.sqlite").c_str(), 0444);
    const test::CliRun run = runUnprivileged([&] { return runArchive({"--search", "--db", db, "silver"}); });
    for (const fs::path& p : {dir.path(), folder}) ::chmod(p.c_str(), 0755);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, archivePath(root / "a.png") + "\n");
    EXPECT_FALSE(fs::exists(folder / "archive.sqlite-shm"));
}
#endif

}  // namespace
}  // namespace viewer

namespace viewer {
namespace {

// The sidecar an image's information came from is kept with its texts; a
// record of an image without one is the record written before sidecars were
// read, and both decode.
TEST(StoredTexts, TheSidecarIsKeptAfterTheTexts) {
    ImageMetadata meta;
    meta.texts.push_back({u"Comment", u"plain"});
    meta.sidecar = SidecarFile{u"a.txt", u"a fox\nSteps: 2"};
    SearchFields fields;
    const StoredImage withSidecar = storedImage(fields, packStoredTexts(meta, ""));
    ASSERT_TRUE(withSidecar.meta && withSidecar.meta->sidecar);
    EXPECT_EQ(withSidecar.meta->sidecar->name, u"a.txt");
    EXPECT_EQ(withSidecar.meta->sidecar->text, u"a fox\nSteps: 2");
    ASSERT_EQ(withSidecar.meta->texts.size(), 1u);
    EXPECT_EQ(withSidecar.meta->texts[0].text, u"plain");

    meta.sidecar.reset();
    const StoredImage without = storedImage(fields, packStoredTexts(meta, ""));
    ASSERT_TRUE(without.meta);
    EXPECT_FALSE(without.meta->sidecar);
}

}  // namespace
}  // namespace viewer
