// Holds stored records to the exact rule (archive/match.h): one image at a
// time as a walk meets it, or a whole list of candidates at once, read in
// id order and, when there are many, on several connections reading the
// same snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <string_view>
#include <vector>

#include "archive/id_set.h"
#include "archive/query.h"
#include "archive/search_fields.h"
#include "archive/sqlite_db.h"
#include "archive/value_store.h"
#include "core/thread_start.h"

namespace viewer {

class SnapshotProbe;

class RecordSifter {
public:
    RecordSifter(sqlite3* db, const Query& query);

    // Whether the image's record matches. A record that does not decode is
    // left out and counted in `skipped`; one dropped by another writer
    // since the candidates were read does not match.
    bool matches(std::int64_t id, std::size_t& skipped);

    // The ids of `ids` (ascending, distinct) whose records match, ascending:
    // one pass along the records, which lie in id order, stepping over short
    // gaps rather than descending the table for each.
    Ids matchingOf(const Ids& ids, std::size_t& skipped);

private:
    bool matchesRecord(std::int64_t id, std::string_view record, std::size_t& skipped);

    Statement read_;
    Statement range_;
    StoredValuesReader values_;
    const Query& query_;
    bool asksForValues_ = false;
    SearchFieldsView fields_;
};

// Below this many candidates a list is sifted on the calling thread: a
// reader of its own costs a connection opened and its schema read (about
// 0.3 ms), the time of sifting a few hundred records.
inline constexpr std::size_t kRecordsPerSiftThread = 2048;
// A user's machine has 2 to 16 cores; past this many the walk beside them
// and the records' pages, not the cores, bound a search (8 were no faster
// than 4 over 100,000 images).
inline constexpr std::size_t kMaxSiftThreads = 4;

// The ids of `ids` (ascending, distinct) whose records match, as
// RecordSifter::matchingOf gives them. With `probe` (made before `db`'s read
// transaction began) and many ids, they are sifted on threads of their own
// over connections reading the same snapshot, begun at once so that the
// caller may go on reading `db` meanwhile. finish() gives the answer.
//
// A stop asked of `db` (sqlite3_interrupt, its progress handler) reaches
// the other connections only through the caller: a statement of `db` that
// raises SqliteInterrupted while they sift leaves this object to its
// destructor, which stops them and waits for them, and finish() itself sifts
// on `db` whatever is left, so a stop raises there as well.
class RecordsSifting {
public:
    RecordsSifting(sqlite3* db, const Query& query, const Ids& ids, SnapshotProbe* probe);
    RecordsSifting(const RecordsSifting&) = delete;
    RecordsSifting& operator=(const RecordsSifting&) = delete;
    ~RecordsSifting();

    // Whether threads of their own are sifting while the caller goes on.
    bool inBackground() const { return threads_.size() > 0; }
    // The matching ids, ascending; a record that does not decode is counted
    // in `skipped`. Once only.
    Ids finish(std::size_t& skipped);

private:
    struct Part {
        Ids found;
        std::size_t skipped = 0;
        bool done = false;
    };
    Ids partOf(std::size_t part) const;
    void siftParts(sqlite3* connection);

    sqlite3* db_;
    const Query& query_;
    const Ids& ids_;
    std::vector<SqliteDb> readers_;
    std::vector<Part> parts_;
    std::size_t partSize_ = 0;
    std::atomic<std::size_t> nextPart_{0};
    std::atomic<std::size_t> nextReader_{0};
    std::atomic<bool> stop_{false};
    WorkerThreads threads_;  // last: joined before the rest goes
};

inline Ids matchingRecords(sqlite3* db, const Query& query, const Ids& ids, SnapshotProbe* probe, std::size_t& skipped) {
    return RecordsSifting(db, query, ids, probe).finish(skipped);
}

}  // namespace viewer
