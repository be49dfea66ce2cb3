// More connections reading exactly the snapshot a search's own connection
// reads, so that the records of one search can be sifted on several threads.
//
// SQLite's WAL gives each connection the last commit as of its first read.
// A probe connection reads "PRAGMA data_version" before the search's
// transaction begins and again once the other connections have begun
// theirs: the value changes exactly when another connection committed in
// between, and when it has not, every one of them reads the same commit.
// (sqlite3_snapshot_open would say it directly; Debian's SQLite is built
// without it.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/sqlite_db.h"

namespace viewer {

class SnapshotProbe {
public:
    // Before `db` begins the search's read transaction. An index without a
    // file name (in memory) or one the probe cannot open gets no readers.
    explicit SnapshotProbe(sqlite3* db);

    // Up to `count` connections of their own, each inside a read
    // transaction of the snapshot `db` reads (begun since the probe was
    // made); none when another connection committed meanwhile or they cannot
    // be opened, and the caller reads on `db` alone.
    std::vector<SqliteDb> readers(std::size_t count);

private:
    std::string file_;
    SqliteDb probe_;
    std::int64_t before_ = 0;
};

// Tests: called as readers() begins, where another writer's commit is the
// one the probe must see. Empty: nothing.
void setReadersOpeningHook(std::function<void()> hook);

}  // namespace viewer
