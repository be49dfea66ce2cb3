// The values of each image as the index keeps them (image_values.h): every
// value text once in facet_value with the number of images holding it, its
// spellings with theirs in facet_spelling, one row of ids per image and value
// in image_facet, and the numeric settings in image_number by key id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/image_values.h"
#include "archive/query.h"
#include "archive/sqlite_db.h"

namespace viewer {

// Raised when imageValuesOf changes what it derives; an index whose meta
// "values" differs has its values made again from the stored records.
inline constexpr std::int64_t kValueDerivationVersion = 1;

// Adds and drops the values of images inside the caller's write transaction;
// the counts are written by finish(), once per batch.
class ValueWriter {
public:
    explicit ValueWriter(sqlite3* db);
    void add(std::int64_t image, const ImageValues& values);
    void drop(std::int64_t image);
    void finish();

private:
    std::int64_t valueId(ValueKind kind, const std::string& folded);
    std::int64_t spellingId(std::int64_t value, const std::string& spelling);
    std::int64_t keyId(const std::string& folded);

    sqlite3* db_;
    Statement findValue_, addValue_, findSpelling_, addSpelling_, findKey_, addKey_;
    Statement addFacet_, addNumber_, facetsOf_, dropFacets_, dropNumbers_;
    std::map<std::pair<int, std::string>, std::int64_t> values_;
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> spellings_;
    std::map<std::string, std::int64_t> keys_;
    std::map<std::int64_t, std::int64_t> valueDelta_, spellingDelta_;
};

// Empties the value tables and derives every stored image's values again
// from its record (no file is read); inside the caller's transaction.
void rebuildImageValues(sqlite3* db);

// The image's values as the index keeps them: folded texts (the spelling is
// the folded text too) and numbers, for the exact rule to sift with.
class StoredValuesReader {
public:
    explicit StoredValuesReader(sqlite3* db);
    ImageValues read(std::int64_t image);

private:
    Statement values_, numbers_;
};
inline ImageValues storedImageValues(sqlite3* db, std::int64_t image) { return StoredValuesReader(db).read(image); }

// The images holding a value term's value (isValueTerm), ascending, negation
// not applied.
std::vector<std::int64_t> valueTermRows(sqlite3* db, const QueryTerm& term);

}  // namespace viewer
