// The values of each image as the index keeps them (image_values.h): every
// value text once in facet_value with the number of images holding it, its
// spellings with theirs in facet_spelling, the images of each value packed in
// value_images by blocks of image ids, each image's spelling ids and numbers
// packed in image_values, and the numbers by key id and value in image_number
// (the tables: archive_layout.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/image_values.h"
#include "archive/query.h"
#include "archive/sqlite_db.h"

namespace viewer {

// Raised when imageValuesOf changes what it derives or the value tables
// change their form; an index whose meta "values" differs has its value
// tables made anew from the stored records (no file is read). 2: packed rows
// per image and per value block in place of a row per (value, image) pair.
inline constexpr std::int64_t kValueDerivationVersion = 2;

// value_images keeps the images of a value in rows of this many image ids:
// new images take the highest ids, so a batch rewrites only the last row of
// each value it touches, and a row of a value every image holds is at most
// about 4 KB.
inline constexpr int kValueBlockBits = 12;

// Adds and drops the values of images inside the caller's write transaction;
// the counts and the value_images rows are written by finish(), once per batch.
class ValueWriter {
public:
    explicit ValueWriter(sqlite3* db);
    // Replaces whatever the image held.
    void add(std::int64_t image, const ImageValues& values);
    void drop(std::int64_t image);
    void finish();
    // A stored row of the image's values did not decode: the caller makes
    // every value again (rebuildImageValues) before committing.
    bool needsRebuild = false;

private:
    std::int64_t valueId(ValueKind kind, const std::string& folded);
    std::int64_t spellingId(std::int64_t value, const std::string& spelling);
    std::int64_t keyId(const std::string& folded);
    std::int64_t valueOfSpelling(std::int64_t spelling);
    // Applies the changes [from, to), all of one block, to the value's row of it.
    void writeBlock(std::int64_t value, std::int64_t block, std::map<std::int64_t, bool>::const_iterator from,
                    std::map<std::int64_t, bool>::const_iterator to);

    sqlite3* db_;
    Statement findValue_, addValue_, findSpelling_, addSpelling_, findKey_, addKey_, spellingValue_;
    Statement readImage_, putImage_, dropImage_, addNumber_, dropNumber_;
    Statement readBlock_, putBlock_, dropBlock_;
    std::map<std::pair<int, std::string>, std::int64_t> values_;
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> spellings_;
    std::unordered_map<std::int64_t, std::int64_t> valueOfSpelling_;
    std::map<std::string, std::int64_t> keys_;
    std::map<std::int64_t, std::int64_t> valueDelta_, spellingDelta_;
    // value -> image -> whether the image now holds it
    std::map<std::int64_t, std::map<std::int64_t, bool>> imageChanges_;
};

// Makes the value tables anew and derives every stored image's values again
// from its record (no file is read); inside the caller's transaction.
void rebuildImageValues(sqlite3* db);

// The image's values as the index keeps them: folded texts (the spelling is
// the folded text too) and numbers, for the exact rule to sift with.
class StoredValuesReader {
public:
    explicit StoredValuesReader(sqlite3* db);
    ImageValues read(std::int64_t image);

private:
    Statement row_, value_, key_;
    std::unordered_map<std::int64_t, std::pair<ValueKind, std::string>> values_;  // by spelling id
    std::unordered_map<std::int64_t, std::string> keys_;
};
inline ImageValues storedImageValues(sqlite3* db, std::int64_t image) { return StoredValuesReader(db).read(image); }

// The images holding a value term's value (isValueTerm), ascending, negation
// not applied.
std::vector<std::int64_t> valueTermRows(sqlite3* db, const QueryTerm& term);

}  // namespace viewer
