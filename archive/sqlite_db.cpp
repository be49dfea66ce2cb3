/*
 * Wraps the SQLite calls so that a failure leaves as an exception instead of a return code. A
 * Statement is prepared once, then bound, stepped and reset for each further use; WriteTransaction
 * brackets a group of writes. Reported failures go through throwSqliteError, which picks the
 * exception type from the connection's last error, so nothing else may use the connection in
 * between.
 */
#include "archive/sqlite_db.h"

#include <stdexcept>

namespace viewer {

void throwSqliteError(sqlite3* db, std::string_view doing) {
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    // The low byte of an extended code is the primary one: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
    // which is SQLITE_BUSY.
    if ((code & 0xFF) == SQLITE_BUSY) throw SqliteError(kBusyGaveUpMessage, code);
    std::string message(doing);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : "out of memory";
    if ((code & 0xFF) == SQLITE_INTERRUPT) throw SqliteInterrupted(message, code);
    throw SqliteError(message, code);
}

namespace {
constexpr std::string_view kStoreFailure = "索引を読み書きできません";
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        throwSqliteError(db, kStoreFailure);
    }
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) throwSqliteError(db_, kStoreFailure);
    return *this;
}

Statement& Statement::bindReal(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) throwSqliteError(db_, kStoreFailure);
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    // A zero-length blob must still be a blob, not NULL: a non-null pointer.
    static const char kEmpty = 0;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a caller may pass a temporary.
    if (sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
        throwSqliteError(db_, kStoreFailure);
    }
    return *this;
}

Statement& Statement::bindText(int index, std::string_view text) {
    if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        throwSqliteError(db_, kStoreFailure);
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwSqliteError(db_, kStoreFailure);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset leaves the bound values in place, so they are cleared separately.
    sqlite3_clear_bindings(stmt_);
}

std::string_view Statement::blob(int column) const {
    // The view is good only until the next step or reset of this statement; NULL and empty blobs
    // both read as an empty view.
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string_view();
}

void execute(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throwSqliteError(db, kStoreFailure);
}

WriteTransaction::WriteTransaction(sqlite3* db) : db_(db) { execute(db, "BEGIN IMMEDIATE"); }

WriteTransaction::~WriteTransaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
    execute(db_, "COMMIT");
    // Reached only if COMMIT succeeded; after a failed one the destructor still rolls back.
    open_ = false;
}

}  // namespace viewer
