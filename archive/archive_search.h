// Answers a query from the index: the full-text tables find the candidates,
// the exact rule (archive/match.h) settles the ones they cannot.
#pragma once

#include <cstdint>
#include <optional>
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

// The matching images, newest modification time first, ties by path in
// code-point order; at most `limit` of them (0: all). A query without
// clauses lists every image.
std::vector<SearchHit> searchArchive(ArchiveDb& archive, const Query& query, std::size_t limit);

struct StoredEntry {
    SearchFields fields;
    StoredImage image;
};
// What the index holds of an image; nothing once another writer dropped it.
std::optional<StoredEntry> storedEntry(ArchiveDb& archive, std::int64_t id);
SearchFields storedFields(ArchiveDb& archive, std::int64_t id);

}  // namespace viewer
