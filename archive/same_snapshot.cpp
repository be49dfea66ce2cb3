#include "archive/same_snapshot.h"

#include <optional>
#include <utility>

namespace viewer {
namespace {

std::function<void()>& openingHook() {
    static std::function<void()> hook;
    return hook;
}

std::optional<std::int64_t> dataVersion(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &raw, nullptr) != SQLITE_OK) return std::nullopt;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (sqlite3_step(raw) != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(raw, 0);
}

SqliteDb openReader(const std::string& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) db.reset();
    return db;
}

}  // namespace

SnapshotProbe::SnapshotProbe(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return;
    file_ = name;
    probe_ = openReader(file_);
    const std::optional<std::int64_t> version = probe_ ? dataVersion(probe_.get()) : std::nullopt;
    if (!version) {
        probe_.reset();
        return;
    }
    before_ = *version;
}

void setReadersOpeningHook(std::function<void()> hook) { openingHook() = std::move(hook); }

std::vector<SqliteDb> SnapshotProbe::readers(std::size_t count) {
    std::vector<SqliteDb> out;
    if (!probe_) return out;
    if (openingHook()) openingHook()();
    for (std::size_t i = 0; i < count; ++i) {
        SqliteDb reader = openReader(file_);
        // The first read begins the transaction's snapshot.
        // A reader reads each page once, in id order: a small cache is enough,
        // and a large one costs every thread SQLite's allocation lock as it fills.
        if (!reader || sqlite3_exec(reader.get(), "PRAGMA cache_size=32; BEGIN; SELECT 1 FROM image LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) break;
        out.push_back(std::move(reader));
    }
    const std::optional<std::int64_t> after = dataVersion(probe_.get());
    if (!after || *after != before_) {
        // Some of them may read a later commit than the search: none is used.
        // (The probe's own counter moved; later readers are refused too.)
        out.clear();
        probe_.reset();
    }
    return out;
}

}  // namespace viewer
