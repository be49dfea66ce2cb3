// Answers a query from the index: the full-text tables find the candidates,
// the exact rule (archive/match.h) settles the ones they cannot.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_db.h"
#include "archive/query.h"
#include "archive/search_fields.h"
#include "archive/stored_record.h"

namespace viewer {

struct SearchHit {
    std::int64_t id = 0;
    std::string path;
    std::int64_t mtime = 0;
};

// Which stretch of the ordered results to produce.
struct SearchPage {
    std::size_t offset = 0;
    std::size_t limit = 0;  // 0: to the end
};

struct SearchOutcome {
    std::vector<SearchHit> hits;
    std::size_t skippedRecords = 0;  // stored records that did not decode, left out
};

// Raised when the search was stopped from another thread (sqlite3_interrupt
// or the connection's progress handler) before it finished; nothing it found
// is delivered.
struct SearchInterrupted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The matching images, newest modification time first, ties by path in
// code-point order; the page's stretch of them. A query without clauses
// lists every image.
SearchOutcome searchArchive(ArchiveDb& archive, const Query& query, const SearchPage& page);
// How many images match, exactly.
std::size_t countMatches(ArchiveDb& archive, const Query& query);

// The ids of the matching images, ascending: what the facets of a query count.
std::vector<std::int64_t> matchingImageIds(ArchiveDb& archive, const Query& query);

struct StoredEntry {
    SearchFields fields;
    StoredImage image;
};
enum class EntryFetch {
    Found,
    Gone,     // another writer dropped it since the search
    Damaged,  // its stored record does not decode: the next index reads it again
};
// What the index holds of an image, into `out` when Found.
EntryFetch storedEntry(ArchiveDb& archive, std::int64_t id, StoredEntry& out);
// Its fields; empty ones when it is gone or damaged.
SearchFields storedFields(ArchiveDb& archive, std::int64_t id);

}  // namespace viewer
