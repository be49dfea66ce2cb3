#include "archive/archive_layout.h"

#include "archive/fts_texts.h"
#include "archive/search_fields.h"
#include "metadata/reader_rules_version.h"

namespace viewer {
namespace {

// "image" is narrow, so that the comparison of a re-index, a path: term and
// the listing of everything read little. The search fields are kept as they
// are, not compressed: a search reads them for every candidate it must sift.
// The embedded texts are read only to print a record and are compressed.
// A contentless full-text table forgets a row only when given the very texts
// it was made from; they are derived again from the stored fields, which is
// sound because an index of another derivation ("fts") has its tables made
// again before anything is written (the texts kept instead took a quarter
// of the file).
constexpr const char* kTablesSql = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE folder(path BLOB PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE image(
    id INTEGER PRIMARY KEY,
    path BLOB NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    failed INTEGER NOT NULL,
    sidecar_size INTEGER,
    sidecar_mtime INTEGER);
CREATE TABLE content(
    id INTEGER PRIMARY KEY,
    fields BLOB NOT NULL,
    texts BLOB NOT NULL);
CREATE VIRTUAL TABLE gram3 USING fts5(
    text, content='', detail=none, tokenize='trigram case_sensitive 1');
CREATE VIRTUAL TABLE gram12 USING fts5(
    text, content='', detail=none, tokenize="ascii tokenchars '!""#$%&''()*+,-./:;<=>?@[\]^_`{|}~'");
CREATE VIRTUAL TABLE setting USING fts5(
    text, content='', detail=none, tokenize="ascii tokenchars '!""#$%&''()*+,-./:;<=>?@[\]^_`{|}~'");
)sql";

// What layout 3 added to layout 2; also part of every new index.
constexpr const char* kLayout3AdditionsSql = R"sql(
CREATE INDEX image_newest ON image(mtime DESC, path);
CREATE TABLE window_setting(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
)sql";

// The values of each image (value_store.h). Every value text is kept once in
// facet_value with the number of images holding it, its spellings in
// facet_spelling. Which images hold a value is kept in value_images as one
// row per value and block of 4096 image ids, the ids packed; what an image
// holds is kept in image_values as one row per image, its spelling ids and
// numbers packed. A table with a row for every (value, image) pair and an
// index of it by image took 14 bytes a pair twice over, more than the prompt
// texts themselves. The numbers are kept in key and value order for range
// terms; their rows for one image are found through image_values.
constexpr const char* kValueTablesSql = R"sql(
CREATE TABLE facet_value(
    id INTEGER PRIMARY KEY,
    kind INTEGER NOT NULL,
    folded BLOB NOT NULL,
    images INTEGER NOT NULL DEFAULT 0,
    UNIQUE(kind, folded));
CREATE TABLE facet_spelling(
    id INTEGER PRIMARY KEY,
    value INTEGER NOT NULL,
    spelling BLOB NOT NULL,
    images INTEGER NOT NULL DEFAULT 0,
    UNIQUE(value, spelling));
CREATE TABLE value_images(
    value INTEGER NOT NULL,
    block INTEGER NOT NULL,
    images BLOB NOT NULL,
    PRIMARY KEY(value, block)) WITHOUT ROWID;
CREATE TABLE image_values(
    image INTEGER PRIMARY KEY,
    spellings BLOB NOT NULL,
    numbers BLOB NOT NULL);
CREATE TABLE number_key(id INTEGER PRIMARY KEY, folded BLOB NOT NULL UNIQUE);
CREATE TABLE image_number(
    key INTEGER NOT NULL,
    value REAL NOT NULL,
    image INTEGER NOT NULL,
    PRIMARY KEY(key, value, image)) WITHOUT ROWID;
)sql";

// Every table that has held values, in any form an index may have: the
// first form's image_facet and image_number went with their by-image indexes.
constexpr const char* kValueTablesDropSql = R"sql(
DROP TABLE IF EXISTS facet_value;
DROP TABLE IF EXISTS facet_spelling;
DROP TABLE IF EXISTS image_facet;
DROP TABLE IF EXISTS value_images;
DROP TABLE IF EXISTS image_values;
DROP TABLE IF EXISTS number_key;
DROP TABLE IF EXISTS image_number;
)sql";

void tuneFullText(sqlite3* db) {
    // Fewer, larger merges of the segments each batch adds: over 20,000
    // generator texts on a busy machine, --index took about a quarter less.
    for (const char* table : {"gram3", "gram12", "setting"}) {
        for (const char* option : {"('pgsz', 4000)", "('automerge', 16)", "('crisismerge', 64)"}) {
            execute(db, (std::string("INSERT INTO ") + table + "(" + table + ", rank) VALUES" + option).c_str());
        }
    }
}

void markCurrent(sqlite3* db) {
    execute(db, ("PRAGMA application_id=" + std::to_string(kArchiveApplicationId)).c_str());
    execute(db, "DELETE FROM meta WHERE key = 'schema'");
    setMeta(db, "layout", kArchiveLayoutVersion);
    setMeta(db, "fields", kStoredFormVersion);
    setMeta(db, "fts", kFtsDerivationVersion);
}

std::vector<std::string> folderList(sqlite3* db) {
    std::vector<std::string> out;
    if (!hasTable(db, "folder")) return out;
    Statement read(db, "SELECT path FROM folder");
    while (read.step()) out.emplace_back(read.blob(0));
    return out;
}

void dropEverything(sqlite3* db) {
    std::vector<std::pair<std::string, std::string>> objects;
    {
        Statement read(db, "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%'");
        while (read.step()) objects.emplace_back(std::string(read.blob(0)), std::string(read.blob(1)));
    }
    for (const auto& [type, name] : objects) {
        // A virtual table's own shadow tables go with it.
        Statement exists(db, "SELECT 1 FROM sqlite_master WHERE name = ?1");
        exists.bindText(1, name);
        if (!exists.step()) continue;
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        execute(db, ((type == "view" ? "DROP VIEW " : "DROP TABLE ") + quoted).c_str());
    }
}

struct FullTextWriter {
    Statement add3, add12, addSetting;
    explicit FullTextWriter(sqlite3* db)
        : add3(db, "INSERT INTO gram3(rowid, text) VALUES(?1, ?2)"),
          add12(db, "INSERT INTO gram12(rowid, text) VALUES(?1, ?2)"),
          addSetting(db, "INSERT INTO setting(rowid, text) VALUES(?1, ?2)") {}
};

void dropRecord(sqlite3* db, std::int64_t id) {
    for (const char* sql : {"DELETE FROM image WHERE id = ?1", "DELETE FROM content WHERE id = ?1"}) {
        Statement(db, sql).bind(1, id).run();
    }
}

}  // namespace

std::optional<std::int64_t> metaValue(sqlite3* db, const char* key) {
    Statement read(db, "SELECT value FROM meta WHERE key = ?1");
    read.bindText(1, key);
    if (!read.step()) return std::nullopt;
    return read.integer(0);
}

void setMeta(sqlite3* db, const char* key, std::int64_t value) {
    Statement write(db, "INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    write.bindText(1, key).bind(2, value).run();
}

bool hasTable(sqlite3* db, const char* name) {
    Statement read(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    read.bindText(1, name);
    return read.step();
}

void remakeValueTables(sqlite3* db) {
    execute(db, kValueTablesDropSql);
    execute(db, kValueTablesSql);
}

void createLayout(sqlite3* db) {
    execute(db, kTablesSql);
    execute(db, kLayout3AdditionsSql);
    execute(db, kValueTablesSql);
    tuneFullText(db);
    markCurrent(db);
    setMeta(db, "rules", kReaderRulesVersion);
}

void migrateLayout(sqlite3* db, std::int64_t from) {
    if (from == kLastUnmarkedLayout) {
        execute(db, "ALTER TABLE image ADD COLUMN sidecar_size INTEGER");
        execute(db, "ALTER TABLE image ADD COLUMN sidecar_mtime INTEGER");
        execute(db, kLayout3AdditionsSql);
        execute(db, kValueTablesSql);
        // Its full-text rows were made by the derivation before versions: made again below.
        markCurrent(db);
        setMeta(db, "fts", 0);
        return;
    }
    const std::vector<std::string> folders = folderList(db);
    dropEverything(db);
    createLayout(db);
    setMeta(db, "rules", 0);
    Statement add(db, "INSERT OR IGNORE INTO folder(path) VALUES(?1)");
    for (const std::string& folder : folders) {
        add.reset();
        add.bindBlob(1, folder).run();
    }
}

std::size_t rebuildFullText(sqlite3* db) {
    for (const char* table : {"gram3", "gram12", "setting"}) {
        execute(db, (std::string("INSERT INTO ") + table + "(" + table + ") VALUES('delete-all')").c_str());
    }
    FullTextWriter writer(db);
    std::vector<std::int64_t> undecodable;
    {
        Statement read(db, "SELECT id, fields FROM content");
        while (read.step()) {
            const std::int64_t id = read.integer(0);
            FtsTexts texts;
            try {
                texts = ftsTextsOf(decodeSearchFields(read.blob(1)));
            } catch (const std::runtime_error&) {
                undecodable.push_back(id);
                continue;
            }
            writer.add3.reset();
            writer.add3.bind(1, id).bindText(2, texts.gram3).run();
            writer.add12.reset();
            writer.add12.bind(1, id).bindText(2, texts.gram12).run();
            writer.addSetting.reset();
            writer.addSetting.bind(1, id).bindText(2, texts.setting).run();
        }
    }
    for (const std::int64_t id : undecodable) dropRecord(db, id);
    // Images with no stored record at all cannot be printed or sifted either.
    execute(db, "DELETE FROM image WHERE id NOT IN (SELECT id FROM content)");
    setMeta(db, "fields", kStoredFormVersion);
    setMeta(db, "fts", kFtsDerivationVersion);
    return undecodable.size();
}

std::size_t dropUndecodableRecords(sqlite3* db) {
    std::vector<std::int64_t> undecodable;
    {
        Statement read(db, "SELECT id, fields FROM content");
        SearchFieldsView view;
        while (read.step()) {
            if (!decodeSearchFieldsView(read.blob(1), view)) undecodable.push_back(read.integer(0));
        }
    }
    if (undecodable.empty()) return 0;
    // Rare: the rebuild drops them, and with them every full-text row they
    // left, whatever state their delete texts are in.
    return rebuildFullText(db);
}

}  // namespace viewer
