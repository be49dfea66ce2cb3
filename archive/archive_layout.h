// The tables of the index and the versions that say how to read them. Each
// version is kept in "meta" under its own key, so that a change of one
// rebuilds only what depends on it:
//   "layout" the tables themselves (migrated, archive_layout.cpp);
//   "fields" the byte form of the stored fields and texts (search_fields.h,
//            stored_record.h): the full-text tables are made again from them;
//   "fts"    the derivation of the full-text texts (fts_texts.h): the same;
//   "values" the values of each image and their tables (value_store.h):
//            made again from the stored records;
//   "rules"  the readers' rules (metadata/reader_rules_version.h): every
//            image is read again.
// Layout 2 and older kept their layout under "schema" and had no
// application_id; from layout 3 on the file carries kArchiveApplicationId.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/sqlite_db.h"

namespace viewer {

// "Trnk": a SQLite file with this application_id is a Tarnwick index.
inline constexpr std::int32_t kArchiveApplicationId = 0x54726E6B;
inline constexpr std::int64_t kArchiveLayoutVersion = 3;
// The last layout that kept its version under "schema".
inline constexpr std::int64_t kLastUnmarkedLayout = 2;

// Creates the tables of this layout in an empty database and records every
// version; inside the caller's transaction.
void createLayout(sqlite3* db);

// Brings an index of layout `from` (older than this one) to this layout,
// inside the caller's transaction. Layout 2 is altered in place; anything
// older is made anew with its folder list kept.
void migrateLayout(sqlite3* db, std::int64_t from);

// Drops the value tables of whatever form they have and makes this form's,
// empty; inside the caller's transaction.
void remakeValueTables(sqlite3* db);

// Makes the full-text tables and what their deletes need again from the
// stored fields, dropping the records whose fields do not decode (their
// images are read again by the next index). Returns the number dropped.
std::size_t rebuildFullText(sqlite3* db);

// The records whose stored fields do not decode, dropped as rebuildFullText
// drops them; the full-text rows they leave behind are removed with them.
std::size_t dropUndecodableRecords(sqlite3* db);

std::optional<std::int64_t> metaValue(sqlite3* db, const char* key);
void setMeta(sqlite3* db, const char* key, std::int64_t value);
bool hasTable(sqlite3* db, const char* name);

}  // namespace viewer
