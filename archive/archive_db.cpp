#include "archive/archive_db.h"

#include <filesystem>
#include <system_error>

#include "archive/archive_paths.h"
#include "archive/fts_texts.h"
#include "archive/search_fields.h"
#include "metadata/reader_rules_version.h"

namespace viewer {
namespace {

// Raised with the layout of the tables; an index of another layout is
// treated as damaged and built anew.
constexpr std::int64_t kSchemaVersion = 2;

// "image" is narrow, so that the comparison of a re-index, a path: term and
// the listing of everything read little. The search fields are kept as they
// are, not compressed: a search reads them for every candidate it must sift.
// The embedded texts are read only to print a record and are compressed.
constexpr const char* kSchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS folder(path BLOB PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS image(
    id INTEGER PRIMARY KEY,
    path BLOB NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    failed INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS content(
    id INTEGER PRIMARY KEY,
    fields BLOB NOT NULL,
    texts BLOB NOT NULL);
CREATE VIRTUAL TABLE IF NOT EXISTS gram3 USING fts5(
    text, content='', detail=none, tokenize='trigram case_sensitive 1');
CREATE VIRTUAL TABLE IF NOT EXISTS gram12 USING fts5(
    text, content='', detail=none, tokenize="ascii tokenchars '!""#$%&''()*+,-./:;<=>?@[\]^_`{|}~'");
CREATE VIRTUAL TABLE IF NOT EXISTS setting USING fts5(
    text, content='', detail=none, tokenize="ascii tokenchars '!""#$%&''()*+,-./:;<=>?@[\]^_`{|}~'");
)sql";

constexpr const char* kCannotCreateFolderMessage = "索引のフォルダーを作れません";
constexpr const char* kCannotOpenMessage = "索引を開けません";
constexpr const char* kNotAnIndexMessage = "索引を読めません: tarnwick の索引ではありません";

// Pages read through a mapping rather than copied by read(): the check and
// the comparison of a re-index read the whole file. A search reads a few
// pages of it, and for a short process mapping them costs more than it saves.
void mapForReading(sqlite3* db) {
    execute(db, "PRAGMA mmap_size=1073741824");
}

SqliteDb openConnection(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) throwSqliteError(db.get(), kCannotOpenMessage);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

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

// Whether the file opens as an index of this layout and SQLite's quick check
// finds nothing wrong. Other failures (no permission) are raised.
bool isSoundIndex(const std::string& path) {
    sqlite3* raw = nullptr;
    // Read-only: a writable connection to a damaged file would delete its -wal
    // and -shm files on closing, and they are to be kept beside it.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) throwSqliteError(db.get(), kCannotOpenMessage);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    mapForReading(db.get());
    sqlite3_stmt* raw_check = nullptr;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &raw_check, nullptr) != SQLITE_OK) {
        const int code = sqlite3_errcode(db.get()) & 0xFF;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return false;
        throwSqliteError(db.get(), kCannotOpenMessage);
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> check(raw_check, sqlite3_finalize);
    const int step = sqlite3_step(check.get());
    if (step != SQLITE_ROW) {
        const int code = sqlite3_errcode(db.get()) & 0xFF;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return false;
        throwSqliteError(db.get(), kCannotOpenMessage);
    }
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!first || std::string_view(first) != "ok") return false;
    check.reset();
    // An empty database is a fresh start; anything else must be an index of this layout.
    Statement tables(db.get(), "SELECT count(*) FROM sqlite_master");
    tables.step();
    if (tables.integer(0) == 0) return true;
    if (!hasTable(db.get(), "meta")) return false;
    return metaValue(db.get(), "schema") == kSchemaVersion;
}

void moveAside(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ignored;
        const std::filesystem::path from = fsPath(path + suffix);
        const std::filesystem::path to = fsPath(path + ".bad" + suffix);
        std::filesystem::remove(to, ignored);
        if (std::filesystem::exists(from, ignored)) {
            std::error_code error;
            std::filesystem::rename(from, to, error);
            if (error) throw std::runtime_error(std::string("壊れた索引をよけられません: ") + path + suffix);
        }
    }
}

// The statements that keep the three full-text tables, prepared once per batch.
struct FtsWriter {
    Statement add3, add12, addSetting, drop3, drop12, dropSetting;
    explicit FtsWriter(sqlite3* db)
        : add3(db, "INSERT INTO gram3(rowid, text) VALUES(?1, ?2)"),
          add12(db, "INSERT INTO gram12(rowid, text) VALUES(?1, ?2)"),
          addSetting(db, "INSERT INTO setting(rowid, text) VALUES(?1, ?2)"),
          drop3(db, "INSERT INTO gram3(gram3, rowid, text) VALUES('delete', ?1, ?2)"),
          drop12(db, "INSERT INTO gram12(gram12, rowid, text) VALUES('delete', ?1, ?2)"),
          dropSetting(db, "INSERT INTO setting(setting, rowid, text) VALUES('delete', ?1, ?2)") {}

    static void put(Statement& statement, std::int64_t id, const std::string& text) {
        statement.reset();
        statement.bind(1, id).bindText(2, text).run();
    }
    void add(std::int64_t id, const FtsTexts& texts) {
        put(add3, id, texts.gram3);
        put(add12, id, texts.gram12);
        put(addSetting, id, texts.setting);
    }
    // A contentless table forgets a row only when given the very texts it was given.
    void drop(std::int64_t id, std::string_view fields) {
        const FtsTexts texts = ftsTextsOf(decodeSearchFields(fields));
        put(drop3, id, texts.gram3);
        put(drop12, id, texts.gram12);
        put(dropSetting, id, texts.setting);
    }
};

}  // namespace

ArchiveDb openArchiveForSearch(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(fsPath(path), error)) throw ArchiveMissing("索引がありません: " + path);
    ArchiveDb archive{openConnection(path, SQLITE_OPEN_READONLY), path};
    // Reading the layout is what makes SQLite look at the file at all.
    if (!hasTable(archive.db.get(), "meta") || metaValue(archive.db.get(), "schema") != kSchemaVersion) {
        throw std::runtime_error(kNotAnIndexMessage);
    }
    return archive;
}

ArchiveDb openArchiveForIndex(const std::string& path, const std::function<void(const std::string&)>& notice) {
    const std::filesystem::path file = fsPath(path);
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) throw std::runtime_error(std::string(kCannotCreateFolderMessage) + ": " + file.parent_path().string());
    }
    if (std::filesystem::exists(file, error) && !isSoundIndex(path)) {
        moveAside(path);
        if (notice) notice("索引が壊れていたので " + path + ".bad によけて、作り直します。");
    }
    ArchiveDb archive{openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), path};
    sqlite3* db = archive.db.get();
    mapForReading(db);
    execute(db, "PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL loses no committed transaction when the process is killed.
    execute(db, "PRAGMA synchronous=NORMAL");
    // The full-text tables merge their segments as batches come in; a larger
    // cache keeps those pages in memory instead of reading them again.
    execute(db, "PRAGMA cache_size=-65536");
    WriteTransaction setup(db);
    execute(db, kSchemaSql);
    if (!metaValue(db, "schema")) {
        setMeta(db, "schema", kSchemaVersion);
        // Fewer, larger merges of the segments each batch adds: over 20,000
        // generator texts on a busy machine, --index took about a quarter less.
        for (const char* table : {"gram3", "gram12", "setting"}) {
            for (const char* option : {"('pgsz', 4000)", "('automerge', 16)", "('crisismerge', 64)"}) {
                execute(db, (std::string("INSERT INTO ") + table + "(" + table + ", rank) VALUES" + option).c_str());
            }
        }
    }
    if (metaValue(db, "rules") != kReaderRulesVersion) {
        execute(db, "DELETE FROM image");
        execute(db, "DELETE FROM content");
        execute(db, "INSERT INTO gram3(gram3) VALUES('delete-all')");
        execute(db, "INSERT INTO gram12(gram12) VALUES('delete-all')");
        execute(db, "INSERT INTO setting(setting) VALUES('delete-all')");
        setMeta(db, "rules", kReaderRulesVersion);
    }
    setup.commit();
    return archive;
}

std::vector<std::string> indexedFolders(ArchiveDb& archive) {
    Statement read(archive.db.get(), "SELECT path FROM folder ORDER BY path");
    std::vector<std::string> out;
    while (read.step()) out.emplace_back(read.blob(0));
    return out;
}

void addIndexedFolder(ArchiveDb& archive, const std::string& folder) {
    Statement(archive.db.get(), "INSERT OR IGNORE INTO folder(path) VALUES(?1)").bindBlob(1, folder).run();
}

void removeIndexedFolder(ArchiveDb& archive, const std::string& folder) {
    Statement(archive.db.get(), "DELETE FROM folder WHERE path = ?1").bindBlob(1, folder).run();
}

std::vector<StoredStamp> storedUnder(ArchiveDb& archive, const std::string& folder) {
    // Paths below the folder sort from "folder/" up to just before "folder0"
    // ('0' follows '/'; on Windows ']' follows '\').
    const std::string low = folder + kPathSeparator;
    const std::string high = folder + static_cast<char>(kPathSeparator + 1);
    Statement read(archive.db.get(), "SELECT id, path, size, mtime FROM image WHERE path >= ?1 AND path < ?2 ORDER BY path");
    read.bindBlob(1, low).bindBlob(2, high);
    std::vector<StoredStamp> out;
    while (read.step()) out.push_back({read.integer(0), std::string(read.blob(1)), read.integer(2), read.integer(3)});
    return out;
}

std::optional<StoredStamp> storedAt(ArchiveDb& archive, const std::string& path) {
    Statement read(archive.db.get(), "SELECT id, path, size, mtime FROM image WHERE path = ?1");
    read.bindBlob(1, path);
    if (!read.step()) return std::nullopt;
    return StoredStamp{read.integer(0), std::string(read.blob(1)), read.integer(2), read.integer(3)};
}

void writeImages(ArchiveDb& archive, std::span<const PreparedImage> images, std::span<const std::int64_t> removed, WriteCounts& counts) {
    sqlite3* db = archive.db.get();
    WriteTransaction transaction(db);
    WriteCounts batch;
    FtsWriter fts(db);
    Statement fieldsOf(db, "SELECT fields FROM content WHERE id = ?1");
    Statement drop(db, "DELETE FROM image WHERE id = ?1");
    Statement dropContent(db, "DELETE FROM content WHERE id = ?1");
    for (const std::int64_t id : removed) {
        fieldsOf.reset();
        fieldsOf.bind(1, id);
        if (!fieldsOf.step()) continue;  // another writer dropped it first
        fts.drop(id, fieldsOf.blob(0));
        fieldsOf.reset();
        drop.reset();
        drop.bind(1, id).run();
        dropContent.reset();
        dropContent.bind(1, id).run();
        ++batch.removed;
    }

    Statement existing(db, "SELECT image.id, size, mtime, fields FROM image JOIN content ON content.id = image.id WHERE path = ?1");
    Statement insert(db, "INSERT INTO image(path, size, mtime, failed) VALUES(?1, ?2, ?3, ?4)");
    Statement update(db, "UPDATE image SET size = ?2, mtime = ?3, failed = ?4 WHERE id = ?1");
    Statement putContent(db, "INSERT OR REPLACE INTO content(id, fields, texts) VALUES(?1, ?2, ?3)");
    for (const PreparedImage& image : images) {
        existing.reset();
        existing.bindBlob(1, image.path);
        std::int64_t id = 0;
        if (existing.step()) {
            id = existing.integer(0);
            if (existing.integer(1) == image.size && existing.integer(2) == image.mtime && image.size != kUnsettledSize) continue;
            fts.drop(id, existing.blob(3));
            existing.reset();
            update.reset();
            update.bind(1, id).bind(2, image.size).bind(3, image.mtime).bind(4, image.failed).run();
            ++batch.updated;
        } else {
            existing.reset();
            insert.reset();
            insert.bindBlob(1, image.path).bind(2, image.size).bind(3, image.mtime).bind(4, image.failed).run();
            id = sqlite3_last_insert_rowid(db);
            ++batch.added;
        }
        if (image.failed) ++batch.unreadable;
        putContent.reset();
        putContent.bind(1, id).bindBlob(2, image.fields).bindBlob(3, image.texts).run();
        fts.add(id, image.fts);
    }
    transaction.commit();
    counts.added += batch.added;
    counts.updated += batch.updated;
    counts.removed += batch.removed;
    counts.unreadable += batch.unreadable;
}

}  // namespace viewer
