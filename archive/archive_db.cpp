#include "archive/archive_db.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "archive/archive_layout.h"
#include "archive/archive_paths.h"
#include "archive/fts_texts.h"
#include "archive/search_fields.h"
#include "archive/value_store.h"
#include "metadata/reader_rules_version.h"

namespace viewer {
namespace {

constexpr const char* kCannotCreateFolderMessage = "索引のフォルダーを作れません";
constexpr const char* kCannotOpenMessage = "索引を開けません";

// The page cache of a searching connection, in KiB. The window searches as
// each key is typed, and every first page reads the records of the newest
// rows again: about 6 MB of pages at 100,000 images for a four-letter word.
// SQLite's default 2 MB cache let each keystroke read them anew, which under
// Wine costs tens of microseconds a page (10-50 ms a page of results against
// 0.5-14 ms with them kept). Pages are taken only as they are read, so a
// short process pays nothing for the room.
constexpr int kSearchCacheKiB = 32 * 1024;

// Copies of damaged indexes kept beside it; an older one is deleted.
constexpr std::size_t kKeptDamagedCopies = 3;

std::string notAnIndexMessage(const std::string& path) {
    return "索引を読めません: " + path +
           " は tarnwick の索引ではありません。そのファイルを別の場所へ移すか、--db で別の索引を指定してください。";
}

// Pages read through a mapping rather than copied by read(): the check and
// the comparison of a re-index read the whole file. A search reads a few
// pages of it, and for a short process mapping them costs more than it saves.
void mapForReading(sqlite3* db) {
    execute(db, "PRAGMA mmap_size=1073741824");
}

ArchiveDb openConnection(const std::string& name, int flags, const BusyWait& wait) {
    ArchiveDb archive;
    archive.busy = std::make_unique<BusyState>();
    archive.busy->wait = wait;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    archive.db.reset(raw);
    if (rc != SQLITE_OK) throwSqliteError(archive.db.get(), kCannotOpenMessage);
    installBusyWait(archive.db.get(), *archive.busy);
    sqlite3_extended_result_codes(archive.db.get(), 1);
    return archive;
}

// "file:" URI of a path, for the parameters only a URI can carry. Every byte
// that a URI would read otherwise is written as %HH.
std::string fileUri(const std::string& path, const char* parameters) {
    std::string out = "file:";
    std::string p = path;
#ifdef _WIN32
    std::replace(p.begin(), p.end(), '\\', '/');
    // "C:/x" is written "/C:/x"; "//server/share" keeps its two slashes after an empty authority.
    if (p.size() >= 2 && p[1] == ':') p = "/" + p;
#endif
    out += "//";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : p) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '%' || b == '?' || b == '#' || b <= 0x20 || b >= 0x7F) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    out += '?';
    out += parameters;
    return out;
}

enum class FileKind { Empty, Current, Older, Newer, Damaged, Foreign };

struct Probe {
    FileKind kind = FileKind::Foreign;
    std::int64_t layout = 0;
    std::vector<std::string> folders;  // of a damaged index, where they could be read
};

bool isDamageCode(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// Runs one query on a probing connection: false when SQLite says the file is
// damaged or not a database; any other failure (no permission) is raised.
template <typename Body>
bool probeStep(Body body) {
    try {
        body();
        return true;
    } catch (const SqliteError& e) {
        if (isDamageCode(e.primary())) return false;
        throw;
    }
}

// SQLite's database header: the first 100 bytes of page 1.
constexpr std::size_t kHeaderBytes = 100;
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
// The highest read and write versions (1 rollback journal, 2 WAL) and schema
// format SQLite knows; a file marked higher was written by a later SQLite.
constexpr unsigned kLastFileVersion = 2;
constexpr std::uint32_t kLastSchemaFormat = 4;
// A page keeps at least this many usable bytes (page size less the reserved ones).
constexpr unsigned kLeastUsablePage = 480;

enum class HeaderKind { Empty, NotSqlite, Rejected, OtherProgram, Newer, BadFormat, Accepted };

struct Header {
    HeaderKind kind = HeaderKind::Accepted;
    bool ours = false;      // application_id as the file holds it
    bool readOnly = false;  // a later SQLite's write version: SQLite reads it but will not write it
};

std::uint32_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// The header as SQLite would judge it, read before SQLite reads a page: a
// file SQLite would refuse is left before the connection makes -wal and -shm
// files beside it, and the application_id tells an index of ours whose first
// page SQLite can no longer read. The bytes are read through the connection's
// own open file (SQLite opens it at once and reads it only at the first
// query): a descriptor of our own, closed on POSIX, would release every lock
// the process's connections hold on the file. Only the main file is looked
// at: with a -wal beside it page 1 may live there, and SQLite's reading decides.
Header readHeader(sqlite3* db, const std::string& path) {
    Header header;
    std::error_code error;
    const auto wal = std::filesystem::file_size(fsPath(path + "-wal"), error);
    const bool walHolds = !error && wal > 0;
    sqlite3_file* file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
        return header;  // SQLite's own reading says what is wrong
    }
    std::array<std::uint8_t, kHeaderBytes> bytes{};
    if (size >= static_cast<sqlite3_int64>(kHeaderBytes) &&
        file->pMethods->xRead(file, bytes.data(), static_cast<int>(bytes.size()), 0) != SQLITE_OK) {
        return header;
    }
    if (size == 0) {
        header.kind = walHolds ? HeaderKind::Accepted : HeaderKind::Empty;
        return header;
    }
    if (size < static_cast<sqlite3_int64>(kHeaderBytes)) {
        header.kind = walHolds ? HeaderKind::Accepted : HeaderKind::NotSqlite;
        return header;
    }
    const std::uint32_t applicationId = bigEndian(bytes, 68, 4);
    header.ours = applicationId == static_cast<std::uint32_t>(kArchiveApplicationId);
    if (walHolds) return header;
    if (!std::equal(kSqliteMagic.begin(), kSqliteMagic.end(), bytes.begin())) {
        header.kind = HeaderKind::NotSqlite;
        return header;
    }
    const std::uint32_t field = bigEndian(bytes, 16, 2);
    const std::uint32_t pageSize = field == 1 ? 65536 : field;
    const bool pageSizeValid = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    if (!pageSizeValid || bytes[21] != 64 || bytes[22] != 32 || bytes[23] != 32 ||
        pageSize - bytes[20] < kLeastUsablePage) {
        header.kind = HeaderKind::Rejected;
    } else if (bytes[19] > kLastFileVersion) {
        header.kind = HeaderKind::Newer;
    } else if (applicationId != 0 && !header.ours) {
        header.kind = HeaderKind::OtherProgram;
    } else if (bigEndian(bytes, 44, 4) > kLastSchemaFormat) {
        header.kind = HeaderKind::BadFormat;
    }
    header.readOnly = bytes[18] > kLastFileVersion;
    return header;
}

// What the existing file is, read without writing anything to it.
//   Not SQLite's, or a header SQLite rejects as not a database: not an index,
//   whatever its bytes say.
//   A SQLite file with our application_id whose pages SQLite finds damaged
//   (the schema table on page 1, a page size or page count that no longer
//   fits the file): ours, damaged.
//   Without our application_id, a file SQLite cannot read: not an index (an
//   older index, which had no application_id, cannot be told apart).
Probe probeFile(const std::string& path, bool check) {
    // Read-only: a writable connection to a damaged file would delete its -wal
    // and -shm files on closing, and they are to be kept beside it.
    ArchiveDb archive = openConnection(path, SQLITE_OPEN_READONLY, BusyWait{});
    sqlite3* db = archive.db.get();
    Probe probe;
    const Header header = readHeader(db, path);
    switch (header.kind) {
    case HeaderKind::Empty: probe.kind = FileKind::Empty; return probe;
    case HeaderKind::NotSqlite:
    case HeaderKind::Rejected:
    case HeaderKind::OtherProgram: return probe;
    case HeaderKind::Newer: probe.kind = header.ours ? FileKind::Newer : FileKind::Foreign; return probe;
    case HeaderKind::BadFormat: probe.kind = header.ours ? FileKind::Damaged : FileKind::Foreign; return probe;
    case HeaderKind::Accepted:
        if (header.readOnly) {
            probe.kind = header.ours ? FileKind::Newer : FileKind::Foreign;
            return probe;
        }
        break;
    }
    mapForReading(db);
    // The header as SQLite reads it (page 1 may be in the -wal), else as the file holds it.
    bool ours = header.ours;
    std::int64_t applicationId = ours ? kArchiveApplicationId : 0;
    std::int64_t tables = 0;
    const bool listed = probeStep([&] {
                            Statement id(db, "PRAGMA application_id");
                            id.step();
                            applicationId = id.integer(0);
                            ours = applicationId == kArchiveApplicationId;
                        }) &&
                        probeStep([&] {
                            Statement count(db, "SELECT count(*) FROM sqlite_master");
                            count.step();
                            tables = count.integer(0);
                        });
    if (!listed) {
        if (ours) probe.kind = FileKind::Damaged;  // no folder list to be had without the table list
        return probe;
    }
    if (!ours) {
        if (applicationId != 0) return probe;
        if (tables == 0) {
            probe.kind = FileKind::Empty;
            return probe;
        }
        // Before the application_id: a "meta" table holding "schema".
        bool old = false;
        if (!probeStep([&] { old = hasTable(db, "meta") && metaValue(db, "schema").has_value(); }) || !old) return probe;
    }
    bool sound = !check;
    if (probeStep([&] {
            if (!check) return;
            Statement quick(db, "PRAGMA quick_check");
            sound = quick.step() && quick.blob(0) == "ok";
        }) && sound) {
        probeStep([&] {
            const std::optional<std::int64_t> layout = metaValue(db, "layout");
            probe.layout = layout ? *layout : metaValue(db, "schema").value_or(0);
        });
    }
    if (!sound || probe.layout <= 0) {
        probe.kind = FileKind::Damaged;
        probeStep([&] {
            Statement read(db, "SELECT path FROM folder");
            while (read.step()) probe.folders.emplace_back(read.blob(0));
        });
        return probe;
    }
    probe.kind = probe.layout == kArchiveLayoutVersion ? FileKind::Current
                 : probe.layout < kArchiveLayoutVersion ? FileKind::Older
                                                        : FileKind::Newer;
    return probe;
}

bool existsFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(fsPath(path), ignored);
}

// The numbers of PATH.bad (0), PATH.bad.1, ... there now, ascending.
std::vector<unsigned> damagedCopies(const std::string& path) {
    std::vector<unsigned> out;
    // The numbers are dense in practice; a gap of this many ends the search.
    constexpr unsigned kGapEnds = 64;
    unsigned missing = 0;
    for (unsigned n = 0; missing < kGapEnds; ++n) {
        const std::string name = path + ".bad" + (n ? "." + std::to_string(n) : std::string());
        if (existsFile(name)) {
            out.push_back(n);
            missing = 0;
        } else {
            ++missing;
        }
    }
    return out;
}

std::string copyName(const std::string& path, unsigned n) { return path + ".bad" + (n ? "." + std::to_string(n) : std::string()); }

// Moves the index with its -wal and -shm to the next numbered name, deletes
// the copies beyond the newest kKeptDamagedCopies and says what it did.
void moveAside(const std::string& path, const std::function<void(const std::string&)>& notice, bool foldersKept) {
    std::vector<unsigned> copies = damagedCopies(path);
    const unsigned next = copies.empty() ? 0 : copies.back() + 1;
    const std::string to = copyName(path, next);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        if (!existsFile(path + suffix)) continue;
        std::filesystem::rename(fsPath(path + suffix), fsPath(to + suffix), error);
        if (error) throw std::runtime_error(std::string("壊れた索引をよけられません: ") + path + suffix);
    }
    copies.push_back(next);
    std::string deleted;
    while (copies.size() > kKeptDamagedCopies) {
        const std::string old = copyName(path, copies.front());
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::error_code ignored;
            std::filesystem::remove(fsPath(old + suffix), ignored);
        }
        deleted += (deleted.empty() ? "" : "、") + old;
        copies.erase(copies.begin());
    }
    if (!notice) return;
    std::string message = "索引が壊れていたので " + to + " によけて、作り直します。";
    message += foldersKept ? "フォルダーの一覧は引き継ぎます。" : "フォルダーの一覧は読めませんでした。索引するフォルダーを指定してください。";
    if (!deleted.empty()) message += "古い " + deleted + " は削除しました。";
    notice(message);
}

std::string newerMessage(const char* doing, const std::string& path) {
    return std::string(doing) + path + " は新しい版の tarnwick で作られています。";
}

std::string damagedMessage(const std::string& path) {
    return "索引が壊れています: " + path + "。--index (ウィンドウでは「更新」) で作り直せます。壊れた索引はよけて残します。";
}

}  // namespace

ArchiveDb openArchiveForSearch(const std::string& path, const BusyWait& wait) {
    if (!existsFile(path)) throw ArchiveMissing("索引がありません: " + path);
    ArchiveDb archive = openConnection(path, SQLITE_OPEN_READONLY, wait);
    const Header header = readHeader(archive.db.get(), path);
    switch (header.kind) {
    case HeaderKind::Empty:
    case HeaderKind::NotSqlite:
    case HeaderKind::Rejected:
    case HeaderKind::OtherProgram: throw NotAnArchive(notAnIndexMessage(path));
    case HeaderKind::Newer: throw NotAnArchive(header.ours ? newerMessage("索引を読めません: ", path) : notAnIndexMessage(path));
    case HeaderKind::BadFormat: throw NotAnArchive(header.ours ? damagedMessage(path) : notAnIndexMessage(path));
    case HeaderKind::Accepted: break;
    }
    std::int64_t applicationId = header.ours ? kArchiveApplicationId : 0;
    std::optional<std::int64_t> layout;
    std::optional<std::int64_t> fts;
    std::optional<std::int64_t> values;
    auto readVersions = [&] {
        sqlite3* db = archive.db.get();
        Statement id(db, "PRAGMA application_id");
        id.step();
        applicationId = id.integer(0);
        if (applicationId == kArchiveApplicationId) {
            layout = metaValue(db, "layout");
            fts = metaValue(db, "fts");
            values = metaValue(db, "values");
        } else if (applicationId == 0 && hasTable(db, "meta")) {
            layout = metaValue(db, "schema");
            if (layout > kLastUnmarkedLayout) layout.reset();
        }
    };
    try {
        // Reading the header is what makes SQLite look at the file at all.
        readVersions();
    } catch (const SqliteError& e) {
        const int code = e.primary();
        if (isDamageCode(code)) {
            if (applicationId == kArchiveApplicationId) throw NotAnArchive(damagedMessage(path));
            throw NotAnArchive(notAnIndexMessage(path) + " (" + sqlite3_errstr(code) + ")");
        }
        if (code != SQLITE_CANTOPEN && code != SQLITE_READONLY) throw;
        // Its -shm cannot be made (a read-only folder or mount): nothing can
        // write there either, so the file is read as it stands.
        archive.db.reset();
        archive = openConnection(fileUri(path, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, wait);
        readVersions();
    }
    archive.path = path;
    if (!layout) throw NotAnArchive(notAnIndexMessage(path));
    if (*layout > kArchiveLayoutVersion) throw NotAnArchive(newerMessage("索引を読めません: ", path));
    // The value tables change form with their derivation: read only once made anew.
    if (*layout < kArchiveLayoutVersion || fts != kFtsDerivationVersion || values != kValueDerivationVersion) {
        throw ArchiveOutdated("索引の形式が古いままです: " + path);
    }
    execute(archive.db.get(), ("PRAGMA cache_size=-" + std::to_string(kSearchCacheKiB)).c_str());
    return archive;
}

ArchiveDb openArchiveForIndex(const std::string& path, const std::function<void(const std::string&)>& notice) {
    ArchiveOpenOptions options;
    options.notice = notice;
    return openArchiveForIndex(path, options);
}

ArchiveDb openArchiveForIndex(const std::string& path, const ArchiveOpenOptions& options) {
    const std::filesystem::path file = fsPath(path);
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) throw std::runtime_error(std::string(kCannotCreateFolderMessage) + ": " + file.parent_path().string());
    }
    Probe probe;
    probe.kind = FileKind::Empty;
    const bool deferred = options.deferCheck && existsFile(path);
    if (existsFile(path)) probe = probeFile(path, !deferred);
    switch (probe.kind) {
    case FileKind::Foreign: throw NotAnArchive(notAnIndexMessage(path));
    case FileKind::Newer: throw NotAnArchive(newerMessage("索引を書けません: ", path));
    case FileKind::Damaged: moveAside(path, options.notice, !probe.folders.empty()); break;
    case FileKind::Empty:
    case FileKind::Current:
    case FileKind::Older: break;
    }

    // A probe without quick_check reads little of the file: damage it did not
    // see may surface here, and is said as damage so that the caller opens
    // the index again with the whole check, which moves it aside.
    ArchiveDb archive;
    try {
        BusyWait wait = options.busy;
        if (!wait.notice) wait.notice = options.notice;
        archive = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, wait);
        archive.path = path;
        sqlite3* db = archive.db.get();
        mapForReading(db);
        // Takes effect only on a file with no pages yet. A stored record is one
        // to two kilobytes: a 4 KB page holds two of them and leaves over a
        // quarter of itself unused, an 8 KB page about a tenth. Larger pages
        // leave less, but a search reads a page for each candidate it sifts:
        // over 100,000 images a word took 30 ms with 8 KB pages, 35 ms with 16 KB.
        execute(db, "PRAGMA page_size=8192");
        execute(db, "PRAGMA journal_mode=WAL");
        // In WAL mode NORMAL loses no committed transaction when the process is killed.
        execute(db, "PRAGMA synchronous=NORMAL");
        // The full-text tables merge their segments as batches come in; a larger
        // cache keeps those pages in memory instead of reading them again.
        execute(db, "PRAGMA cache_size=-65536");
        WriteTransaction setup(db);
        // Another process may have made or migrated it between the probe and here.
        Statement count(db, "SELECT count(*) FROM sqlite_master");
        count.step();
        const bool empty = count.integer(0) == 0;
        count.reset();
        if (empty) {
            createLayout(db);
            Statement add(db, "INSERT OR IGNORE INTO folder(path) VALUES(?1)");
            for (const std::string& folder : probe.folders) {
                add.reset();
                add.bindBlob(1, folder).run();
            }
        } else {
            std::optional<std::int64_t> layout = metaValue(db, "layout");
            if (!layout) layout = metaValue(db, "schema");
            if (!layout || *layout > kArchiveLayoutVersion) throw NotAnArchive(notAnIndexMessage(path));
            if (*layout < kArchiveLayoutVersion) {
                migrateLayout(db, *layout);
                if (options.notice) options.notice("索引を新しい形式に移しました。");
            }
        }
        const bool rulesChanged = metaValue(db, "rules") != kReaderRulesVersion;
        if (rulesChanged) {
            for (const char* sql : {"DELETE FROM image", "DELETE FROM content"}) execute(db, sql);
            for (const char* table : {"gram3", "gram12", "setting"}) {
                execute(db, (std::string("INSERT INTO ") + table + "(" + table + ") VALUES('delete-all')").c_str());
            }
            setMeta(db, "rules", kReaderRulesVersion);
            setMeta(db, "fields", kStoredFormVersion);
            setMeta(db, "fts", kFtsDerivationVersion);
        }
        std::size_t dropped = 0;
        if (metaValue(db, "fields") != kStoredFormVersion || metaValue(db, "fts") != kFtsDerivationVersion) {
            dropped = rebuildFullText(db);
        } else if (!deferred) {
            dropped = dropUndecodableRecords(db);
        }
        if (dropped && options.notice) {
            options.notice("索引の記録 " + std::to_string(dropped) + " 件が壊れていたので外しました。その画像は読み直します。");
        }
        // The values are made again from what is stored whenever records went
        // (all of them when the readers' rules changed) or their derivation changed.
        if (rulesChanged || dropped > 0 || metaValue(db, "values") != kValueDerivationVersion) {
            rebuildImageValues(db);
            setMeta(db, "values", kValueDerivationVersion);
        }
        setup.commit();
    } catch (const SqliteError& e) {
        if (deferred && isDamageCode(e.primary())) throw DamagedArchive("索引が壊れています: " + path);
        throw;
    }
    archive.checkPending = deferred;
    return archive;
}

ArchiveDb openArchiveReader(const std::string& path) {
    ArchiveDb archive = openConnection(path, SQLITE_OPEN_READONLY, BusyWait{});
    archive.path = path;
    mapForReading(archive.db.get());
    return archive;
}

StoreCheck checkStore(const std::string& path) {
    // A connection of its own, read-only: it runs beside the caller's walk.
    ArchiveDb archive = openConnection(path, SQLITE_OPEN_READONLY, BusyWait{});
    sqlite3* db = archive.db.get();
    mapForReading(db);
    StoreCheck out;
    const bool read = probeStep([&] {
        Statement quick(db, "PRAGMA quick_check");
        out.sound = quick.step() && quick.blob(0) == "ok";
        if (!out.sound) return;
        Statement fields(db, "SELECT fields FROM content");
        SearchFieldsView view;
        while (fields.step()) out.undecodable += !decodeSearchFieldsView(fields.blob(0), view);
    });
    if (!read) out.sound = false;
    return out;
}

std::size_t dropDamagedRecords(ArchiveDb& archive) {
    WriteTransaction transaction(archive.db.get());
    const std::size_t dropped = dropUndecodableRecords(archive.db.get());
    if (dropped > 0) rebuildImageValues(archive.db.get());  // the records dropped had values too
    transaction.commit();
    return dropped;
}

std::vector<std::string> indexedFolders(ArchiveDb& archive) {
    Statement read(archive.db.get(), "SELECT path FROM folder ORDER BY path");
    std::vector<std::string> out;
    while (read.step()) out.emplace_back(read.blob(0));
    return out;
}

bool isIndexedFolder(ArchiveDb& archive, const std::string& folder) {
    Statement read(archive.db.get(), "SELECT 1 FROM folder WHERE path = ?1");
    read.bindBlob(1, folder);
    return read.step();
}

void addIndexedFolder(ArchiveDb& archive, const std::string& folder) {
    Statement(archive.db.get(), "INSERT OR IGNORE INTO folder(path) VALUES(?1)").bindBlob(1, folder).run();
}

void removeIndexedFolder(ArchiveDb& archive, const std::string& folder) {
    Statement(archive.db.get(), "DELETE FROM folder WHERE path = ?1").bindBlob(1, folder).run();
}

namespace {

StoredStamp stampOf(const Statement& read) {
    StoredStamp stamp{read.integer(0), std::string(read.blob(1)), read.integer(2), read.integer(3), std::nullopt, std::nullopt};
    if (!read.isNull(4)) stamp.sidecarSize = read.integer(4);
    if (!read.isNull(5)) stamp.sidecarMtime = read.integer(5);
    return stamp;
}

}  // namespace

std::vector<StoredStamp> storedUnder(ArchiveDb& archive, const std::string& folder) {
    // Paths below the folder sort from "folder/" up to just before "folder0"
    // ('0' follows '/'; on Windows ']' follows '\'). A root ("/", "D:\")
    // already ends with its separator.
    const std::string low = !folder.empty() && folder.back() == kPathSeparator ? folder : folder + kPathSeparator;
    const std::string high = low.substr(0, low.size() - 1) + static_cast<char>(kPathSeparator + 1);
    Statement read(archive.db.get(),
                   "SELECT id, path, size, mtime, sidecar_size, sidecar_mtime FROM image WHERE path >= ?1 AND path < ?2 ORDER BY path");
    read.bindBlob(1, low).bindBlob(2, high);
    std::vector<StoredStamp> out;
    while (read.step()) out.push_back(stampOf(read));
    return out;
}

std::optional<StoredStamp> storedAt(ArchiveDb& archive, const std::string& path) {
    Statement read(archive.db.get(), "SELECT id, path, size, mtime, sidecar_size, sidecar_mtime FROM image WHERE path = ?1");
    read.bindBlob(1, path);
    if (!read.step()) return std::nullopt;
    return stampOf(read);
}

namespace {

// The statements that keep the three full-text tables, prepared once per
// transaction.
struct FtsWriter {
    Statement add3, add12, addSetting, drop3, drop12, dropSetting, fieldsOf;
    bool needsRebuild = false;
    explicit FtsWriter(sqlite3* db)
        : add3(db, "INSERT INTO gram3(rowid, text) VALUES(?1, ?2)"),
          add12(db, "INSERT INTO gram12(rowid, text) VALUES(?1, ?2)"),
          addSetting(db, "INSERT INTO setting(rowid, text) VALUES(?1, ?2)"),
          drop3(db, "INSERT INTO gram3(gram3, rowid, text) VALUES('delete', ?1, ?2)"),
          drop12(db, "INSERT INTO gram12(gram12, rowid, text) VALUES('delete', ?1, ?2)"),
          dropSetting(db, "INSERT INTO setting(setting, rowid, text) VALUES('delete', ?1, ?2)"),
          fieldsOf(db, "SELECT fields FROM content WHERE id = ?1") {}

    static void put(Statement& statement, std::int64_t id, const std::string& text) {
        statement.reset();
        statement.bind(1, id).bindText(2, text).run();
    }
    void add(std::int64_t id, const FtsTexts& texts) {
        put(add3, id, texts.gram3);
        put(add12, id, texts.gram12);
        put(addSetting, id, texts.setting);
    }
    // A contentless table forgets a row only when given the very texts it was
    // given. They are derived again from the stored fields: an index made by
    // another derivation had its tables made again when it was opened. Fields
    // that do not decode leave rows no delete can name; the tables are then
    // made again before the transaction ends.
    void drop(std::int64_t id) {
        fieldsOf.reset();
        fieldsOf.bind(1, id);
        std::optional<FtsTexts> texts;
        if (fieldsOf.step()) {
            try {
                texts = ftsTextsOf(decodeSearchFields(fieldsOf.blob(0)));
            } catch (const std::runtime_error&) {
            }
        }
        fieldsOf.reset();
        if (!texts) {
            needsRebuild = true;
            return;
        }
        put(drop3, id, texts->gram3);
        put(drop12, id, texts->gram12);
        put(dropSetting, id, texts->setting);
    }
};

void dropIds(sqlite3* db, FtsWriter& fts, ValueWriter& values, std::span<const std::int64_t> removed, WriteCounts& batch) {
    Statement drop(db, "DELETE FROM image WHERE id = ?1");
    Statement dropContent(db, "DELETE FROM content WHERE id = ?1");
    for (const std::int64_t id : removed) {
        drop.reset();
        drop.bind(1, id).run();
        if (sqlite3_changes(db) == 0) continue;  // another writer dropped it first
        fts.drop(id);  // from the fields still stored
        values.drop(id);
        dropContent.reset();
        dropContent.bind(1, id).run();
        ++batch.removed;
    }
}

void addCounts(WriteCounts& counts, const WriteCounts& batch) {
    counts.added += batch.added;
    counts.updated += batch.updated;
    counts.removed += batch.removed;
    counts.unreadable += batch.unreadable;
}

void bindSidecar(Statement& statement, int index, const std::optional<std::int64_t>& value) {
    if (value) statement.bind(index, *value);
}

std::optional<std::int64_t> optionalInteger(const Statement& read, int column) {
    if (read.isNull(column)) return std::nullopt;
    return read.integer(column);
}

}  // namespace

void writeImages(ArchiveDb& archive, std::span<const PreparedImage> images, std::span<const std::int64_t> removed, WriteCounts& counts) {
    sqlite3* db = archive.db.get();
    WriteTransaction transaction(db);
    WriteCounts batch;
    FtsWriter fts(db);
    ValueWriter values(db);
    dropIds(db, fts, values, removed, batch);

    Statement existing(db, "SELECT id, size, mtime, sidecar_size, sidecar_mtime FROM image WHERE path = ?1");
    Statement insert(db, "INSERT INTO image(path, size, mtime, failed, sidecar_size, sidecar_mtime) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    Statement update(db, "UPDATE image SET size = ?2, mtime = ?3, failed = ?4, sidecar_size = ?5, sidecar_mtime = ?6 WHERE id = ?1");
    Statement putContent(db, "INSERT OR REPLACE INTO content(id, fields, texts) VALUES(?1, ?2, ?3)");
    for (const PreparedImage& image : images) {
        existing.reset();
        existing.bindBlob(1, image.path);
        std::int64_t id = 0;
        if (existing.step()) {
            id = existing.integer(0);
            // Read again for a sidecar beside it, the image itself may be as it was.
            const bool sameSidecar = optionalInteger(existing, 3) == image.sidecarSize &&
                                     optionalInteger(existing, 4) == image.sidecarMtime;
            if (existing.integer(1) == image.size && existing.integer(2) == image.mtime && sameSidecar &&
                image.size != kUnsettledSize) {
                continue;
            }
            existing.reset();
            fts.drop(id);
            values.drop(id);
            update.reset();
            update.bind(1, id).bind(2, image.size).bind(3, image.mtime).bind(4, image.failed);
            bindSidecar(update, 5, image.sidecarSize);
            bindSidecar(update, 6, image.sidecarMtime);
            update.run();
            ++batch.updated;
        } else {
            existing.reset();
            insert.reset();
            insert.bindBlob(1, image.path).bind(2, image.size).bind(3, image.mtime).bind(4, image.failed);
            bindSidecar(insert, 5, image.sidecarSize);
            bindSidecar(insert, 6, image.sidecarMtime);
            insert.run();
            id = sqlite3_last_insert_rowid(db);
            ++batch.added;
        }
        if (image.failed) ++batch.unreadable;
        putContent.reset();
        putContent.bind(1, id).bindBlob(2, image.fields).bindBlob(3, image.texts).run();
        fts.add(id, image.fts);
        values.add(id, image.values);
    }
    values.finish();
    if (fts.needsRebuild) {
        rebuildFullText(db);
        rebuildImageValues(db);  // the records it dropped had values too
    } else if (values.needsRebuild) {
        rebuildImageValues(db);
    }
    transaction.commit();
    addCounts(counts, batch);
}

void removeImages(ArchiveDb& archive, std::span<const std::int64_t> removed, WriteCounts& counts,
                  const std::function<void(std::size_t done, std::size_t total)>& progress, const std::atomic<bool>* stop) {
    for (std::size_t at = 0; at < removed.size() && !(stop && stop->load()); at += kRemovalBatch) {
        const std::span<const std::int64_t> part = removed.subspan(at, std::min(kRemovalBatch, removed.size() - at));
        writeImages(archive, {}, part, counts);
        if (progress) progress(at + part.size(), removed.size());
    }
}

}  // namespace viewer
