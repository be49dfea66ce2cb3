// Owned SQLite connections and statements, and the few calls the archive
// makes through them. Every value reaches SQLite as a bound parameter.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace viewer {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// What a call says when another writer kept the index past the busy wait
// (busy_wait.h), in place of SQLite's "database is locked".
inline constexpr const char* kBusyGaveUpMessage = "索引を別の処理が使い続けています";

// The message of a failed SQLite call as the user sees it: what the store
// could not do, then SQLite's own words.
// A statement stopped by sqlite3_interrupt or the progress handler is raised
// as SqliteInterrupted, so that a search stopped on purpose is told apart
// from one that failed.
// The error carries SQLite's result code as it stood when the call failed:
// read later, after the statements of the failed step were finalized while
// the stack unwound, sqlite3_errcode says only SQLITE_OK.
[[noreturn]] void throwSqliteError(sqlite3* db, std::string_view doing);

struct SqliteError : std::runtime_error {
    SqliteError(const std::string& message, int code) : std::runtime_error(message), code(code) {}
    int code;  // extended result code
    int primary() const { return code & 0xFF; }
};

struct SqliteInterrupted : SqliteError {
    using SqliteError::SqliteError;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
    ~Statement() { sqlite3_finalize(stmt_); }

    Statement& bind(int index, std::int64_t value);
    Statement& bindReal(int index, double value);
    Statement& bindBlob(int index, std::string_view bytes);
    Statement& bindText(int index, std::string_view text);
    // True while a row is there to read; false once the statement is done.
    bool step();
    // Runs to the end, for statements without rows.
    void run();
    void reset();

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string_view blob(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs SQL of the program's own (schema, pragmas, transaction control), never
// a text that came from outside.
void execute(sqlite3* db, const char* sql);

// BEGIN IMMEDIATE on construction, COMMIT by commit(), ROLLBACK when left
// otherwise: a killed or failing run leaves the store as it was before.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db);
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction();
    void commit();

private:
    sqlite3* db_;
    bool open_ = true;
};

}  // namespace viewer
