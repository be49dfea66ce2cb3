/*
 * Keeps, for each image, the values and numbers it can be filtered by, along with the reverse
 * lists from a value to its images. ValueWriter collects changes through add and drop and holds
 * the counts and image lists in memory until finish writes them, so a batch is complete only after
 * finish. rebuildImageValues fills the tables again from the stored records, StoredValuesReader
 * reads one image's values back, and valueTermRows answers a query term with image ids. Image
 * lists are split into blocks of neighbouring ids, each stored as offsets from the block's start.
 */
#include "archive/value_store.h"

#include <algorithm>
#include <stdexcept>

#include "archive/archive_layout.h"
#include "archive/byte_coding.h"
#include "archive/match.h"
#include "archive/stored_record.h"
#include "archive/value_store_packing.h"

namespace viewer {
namespace {

constexpr std::string_view kNovelAiGenerator = "NovelAI";
constexpr std::int64_t kBlockSize = std::int64_t{1} << kValueBlockBits;

int kindNumber(ValueKind kind) { return static_cast<int>(kind); }

// An image's block is its id without the low kValueBlockBits bits, and those bits are its offset
// there. Were the constant 10, image 2050 would be offset 2 of block 2.
std::int64_t blockOf(std::int64_t image) { return image >> kValueBlockBits; }

// The images of one value_images row: its offsets, checked to lie in the block.
void unpackBlock(std::string_view packed, std::int64_t block, std::vector<std::int64_t>& out) {
    // Callers append several blocks to one list, so only the ids added by this call are checked
    // and shifted. When an error is raised the list may hold raw offsets past this point, which
    // the caller has to discard.
    const std::size_t first = out.size();
    unpackAscendingIds(packed, out);
    for (std::size_t i = first; i < out.size(); ++i) {
        if (out[i] >= kBlockSize) throw std::runtime_error(kDamagedRecordMessage);
        out[i] += block << kValueBlockBits;
    }
}

}  // namespace

// The statements are prepared once and reused for each image, so the tables must exist before a
// writer is made. Each use resets a statement before binding, since SQLite refuses to bind one
// that is still on a row.
ValueWriter::ValueWriter(sqlite3* db)
    : db_(db),
      findValue_(db, "SELECT id FROM facet_value WHERE kind = ?1 AND folded = ?2"),
      addValue_(db, "INSERT INTO facet_value(kind, folded, images) VALUES(?1, ?2, 0)"),
      findSpelling_(db, "SELECT id FROM facet_spelling WHERE value = ?1 AND spelling = ?2"),
      addSpelling_(db, "INSERT INTO facet_spelling(value, spelling, images) VALUES(?1, ?2, 0)"),
      findKey_(db, "SELECT id FROM number_key WHERE folded = ?1"),
      addKey_(db, "INSERT INTO number_key(folded) VALUES(?1)"),
      spellingValue_(db, "SELECT value FROM facet_spelling WHERE id = ?1"),
      readImage_(db, "SELECT spellings, numbers FROM image_values WHERE image = ?1"),
      putImage_(db, "INSERT OR REPLACE INTO image_values(image, spellings, numbers) VALUES(?1, ?2, ?3)"),
      dropImage_(db, "DELETE FROM image_values WHERE image = ?1"),
      addNumber_(db, "INSERT OR IGNORE INTO image_number(key, value, image) VALUES(?1, ?2, ?3)"),
      dropNumber_(db, "DELETE FROM image_number WHERE key = ?1 AND value = ?2 AND image = ?3"),
      readBlock_(db, "SELECT images FROM value_images WHERE value = ?1 AND block = ?2"),
      putBlock_(db, "INSERT OR REPLACE INTO value_images(value, block, images) VALUES(?1, ?2, ?3)"),
      dropBlock_(db, "DELETE FROM value_images WHERE value = ?1 AND block = ?2") {}

// Looks in the cache, then in the table, and adds the value when neither has it. A new row starts
// with a count of 0; the real count arrives with the deltas in finish.
std::int64_t ValueWriter::valueId(ValueKind kind, const std::string& folded) {
    const auto key = std::make_pair(kindNumber(kind), folded);
    if (const auto at = values_.find(key); at != values_.end()) return at->second;
    findValue_.reset();
    findValue_.bind(1, kindNumber(kind)).bindBlob(2, folded);
    std::int64_t id = 0;
    if (findValue_.step()) {
        id = findValue_.integer(0);
    } else {
        addValue_.reset();
        addValue_.bind(1, kindNumber(kind)).bindBlob(2, folded).run();
        // The row id belongs to the connection's latest insert, so it is read before any other
        // insert runs.
        id = sqlite3_last_insert_rowid(db_);
    }
    findValue_.reset();
    values_.emplace(key, id);
    return id;
}

// Works as valueId does, but a spelling is looked up within its value, so the same text under two
// values gets two ids.
std::int64_t ValueWriter::spellingId(std::int64_t value, const std::string& spelling) {
    const auto key = std::make_pair(value, spelling);
    if (const auto at = spellings_.find(key); at != spellings_.end()) return at->second;
    findSpelling_.reset();
    findSpelling_.bind(1, value).bindBlob(2, spelling);
    std::int64_t id = 0;
    if (findSpelling_.step()) {
        id = findSpelling_.integer(0);
    } else {
        addSpelling_.reset();
        addSpelling_.bind(1, value).bindBlob(2, spelling).run();
        id = sqlite3_last_insert_rowid(db_);
    }
    findSpelling_.reset();
    spellings_.emplace(key, id);
    valueOfSpelling_[id] = value;
    return id;
}

std::int64_t ValueWriter::keyId(const std::string& folded) {
    if (const auto at = keys_.find(folded); at != keys_.end()) return at->second;
    findKey_.reset();
    findKey_.bindBlob(1, folded);
    std::int64_t id = 0;
    if (findKey_.step()) {
        id = findKey_.integer(0);
    } else {
        addKey_.reset();
        addKey_.bindBlob(1, folded).run();
        id = sqlite3_last_insert_rowid(db_);
    }
    findKey_.reset();
    keys_.emplace(folded, id);
    return id;
}

std::int64_t ValueWriter::valueOfSpelling(std::int64_t spelling) {
    if (const auto at = valueOfSpelling_.find(spelling); at != valueOfSpelling_.end()) return at->second;
    spellingValue_.reset();
    spellingValue_.bind(1, spelling);
    if (!spellingValue_.step()) throw std::runtime_error(kDamagedRecordMessage);
    const std::int64_t value = spellingValue_.integer(0);
    spellingValue_.reset();
    valueOfSpelling_.emplace(spelling, value);
    return value;
}

void ValueWriter::add(std::int64_t image, const ImageValues& values) {
    // Taking the old values off first lets an image be added again without counting twice: a
    // spelling it keeps gets -1 here and +1 below, so its delta stays as it was.
    drop(image);
    std::vector<std::int64_t> spellings;
    std::vector<std::int64_t> held;
    for (const ImageValue& value : values.values) {
        const std::int64_t id = valueId(value.kind, value.folded);
        if (std::find(held.begin(), held.end(), id) != held.end()) continue;  // each value counts once an image
        held.push_back(id);
        const std::int64_t spelling = spellingId(id, value.spelling);
        spellings.push_back(spelling);
        ++valueDelta_[id];
        ++spellingDelta_[spelling];
        imageChanges_[id][image] = true;
    }
    std::vector<PackedNumber> numbers;
    for (const ImageNumber& number : values.numbers) {
        const std::int64_t key = keyId(number.key);
        addNumber_.reset();
        addNumber_.bind(1, key).bindReal(2, number.value).bind(3, image).run();
        // The insert is ignored when the same key, value and image are there already, and
        // sqlite3_changes is then 0. The image's row thus lists each number once.
        if (sqlite3_changes(db_) > 0) numbers.push_back({key, number.value});
    }
    if (spellings.empty() && numbers.empty()) return;
    // Ids were collected in the order of the values, while the packed form takes them ascending.
    std::sort(spellings.begin(), spellings.end());
    putImage_.reset();
    putImage_.bind(1, image).bindBlob(2, packAscendingIds(spellings)).bindBlob(3, packNumbers(numbers)).run();
}

// What the image's own row says is taken off the counts: no derivation, so
// that a delete never depends on how the values were made.
void ValueWriter::drop(std::int64_t image) {
    readImage_.reset();
    readImage_.bind(1, image);
    if (!readImage_.step()) {
        readImage_.reset();
        return;
    }
    try {
        std::vector<std::int64_t> spellings;
        // Both blobs are unpacked before the reset, which would end the views into the row.
        unpackAscendingIds(readImage_.blob(0), spellings);
        const std::vector<PackedNumber> numbers = unpackNumbers(readImage_.blob(1));
        readImage_.reset();
        for (const std::int64_t spelling : spellings) {
            const std::int64_t value = valueOfSpelling(spelling);
            --valueDelta_[value];
            --spellingDelta_[spelling];
            // Only a mark; the stored list changes in writeBlock, and an add later in the batch
            // can turn it back to true.
            imageChanges_[value][image] = false;
        }
        for (const PackedNumber& number : numbers) {
            dropNumber_.reset();
            dropNumber_.bind(1, number.key).bindReal(2, number.value).bind(3, image).run();
        }
    } catch (const std::runtime_error&) {
        // The deltas made before the error stay, so the counts can no longer be relied on, and
        // needsRebuild records it.
        needsRebuild = true;
    }
    readImage_.reset();
    dropImage_.reset();
    dropImage_.bind(1, image).run();
}

// Merges one block's changes into its stored list. from and to must cover images of this block
// only, in ascending order as the map gives them. Stored 3, 5, 9 with 5 false and 7 true becomes
// 3, 7, 9: 3 is copied, 5 skipped, 7 added, and 9 follows as the rest.
void ValueWriter::writeBlock(std::int64_t value, std::int64_t block, std::map<std::int64_t, bool>::const_iterator from, std::map<std::int64_t, bool>::const_iterator to) {
    std::vector<std::int64_t> images;
    readBlock_.reset();
    readBlock_.bind(1, value).bind(2, block);
    if (readBlock_.step()) {
        try {
            unpackBlock(readBlock_.blob(0), block, images);
        } catch (const std::runtime_error&) {
            needsRebuild = true;
            images.clear();
        }
    }
    readBlock_.reset();
    std::vector<std::int64_t> merged;
    merged.reserve(images.size() + static_cast<std::size_t>(std::distance(from, to)));
    auto kept = images.begin();
    for (auto change = from; change != to; ++change) {
        while (kept != images.end() && *kept < change->first) merged.push_back(*kept++);
        // A stored image that has a change is passed over either way, so one marked true is
        // written once and not twice.
        if (kept != images.end() && *kept == change->first) ++kept;
        if (change->second) merged.push_back(change->first);
    }
    merged.insert(merged.end(), kept, images.end());
    // A block left without images loses its row instead of keeping an empty list.
    if (merged.empty()) {
        dropBlock_.reset();
        dropBlock_.bind(1, value).bind(2, block).run();
        return;
    }
    for (std::int64_t& image : merged) image -= block << kValueBlockBits;
    putBlock_.reset();
    putBlock_.bind(1, value).bind(2, block).bindBlob(3, packAscendingIds(merged)).run();
}

// Writes the pending work: the image lists block by block, then the counts, with the removal of
// rows whose count fell to 0. The maps are emptied, so the writer can take another batch, and a
// call with nothing pending changes no row.
void ValueWriter::finish() {
    for (const auto& [value, changes] : imageChanges_) {
        for (auto from = changes.begin(); from != changes.end();) {
            // The map is ordered by image, so images of one block stand side by side and each
            // block is read and written once.
            const std::int64_t block = blockOf(from->first);
            auto to = from;
            while (to != changes.end() && blockOf(to->first) == block) ++to;
            writeBlock(value, block, from, to);
            from = to;
        }
    }
    imageChanges_.clear();
    Statement countValue(db_, "UPDATE facet_value SET images = images + ?2 WHERE id = ?1");
    Statement countSpelling(db_, "UPDATE facet_spelling SET images = images + ?2 WHERE id = ?1");
    // A value no image holds any more is forgotten, so the lists a facet
    // reads hold only what the index has.
    Statement forgetValue(db_, "DELETE FROM facet_value WHERE id = ?1 AND images <= 0");
    Statement forgetSpelling(db_, "DELETE FROM facet_spelling WHERE id = ?1 AND images <= 0");
    for (const auto& [id, delta] : spellingDelta_) {
        if (delta == 0) continue;
        countSpelling.reset();
        countSpelling.bind(1, id).bind(2, delta).run();
        if (delta > 0) continue;
        forgetSpelling.reset();
        forgetSpelling.bind(1, id).run();
    }
    for (const auto& [id, delta] : valueDelta_) {
        if (delta == 0) continue;
        countValue.reset();
        countValue.bind(1, id).bind(2, delta).run();
        if (delta > 0) continue;
        forgetValue.reset();
        forgetValue.bind(1, id).run();
    }
    valueDelta_.clear();
    spellingDelta_.clear();
    // Ids of forgotten rows may be given out again: the caches must not outlive a batch.
    values_.clear();
    spellings_.clear();
    valueOfSpelling_.clear();
}

void rebuildImageValues(sqlite3* db) {
    remakeValueTables(db);
    ValueWriter writer(db);
    Statement read(db, "SELECT content.id, fields, texts, failed FROM content JOIN image USING (id) ORDER BY content.id");
    std::int64_t block = -1;
    while (read.step()) {
        const std::int64_t id = read.integer(0);
        // One block at a time, so that what is held waiting for finish() stays small.
        if (blockOf(id) != block) {
            // Rows come in id order, so a block once left is not met again and its lists are
            // written whole.
            writer.finish();
            block = blockOf(id);
        }
        try {
            const SearchFields fields = decodeSearchFields(read.blob(1));
            std::string source;
            // The stored texts are unpacked only for this generator; the others pass an empty
            // source.
            if (fields.generator == kNovelAiGenerator) {
                const StoredImage stored = storedImage(fields, read.blob(2));
                if (stored.meta) source = novelAiSourceOf(stored.meta->texts);
            }
            writer.add(id, imageValuesOf(fields, source, read.integer(3) != 0));
        } catch (const std::runtime_error&) {
            continue;  // a damaged record: it has no values, and the next index reads its file again
        }
    }
    read.reset();
    writer.finish();
}

StoredValuesReader::StoredValuesReader(sqlite3* db)
    : row_(db, "SELECT spellings, numbers FROM image_values WHERE image = ?1"),
      value_(db, "SELECT facet_value.kind, folded FROM facet_spelling JOIN facet_value ON facet_value.id = facet_spelling.value "
                 "WHERE facet_spelling.id = ?1"),
      key_(db, "SELECT folded FROM number_key WHERE id = ?1") {}

// Reads the image's own row, then turns each id into text through caches kept between calls. An
// image without a row gives an empty result, and an id whose text is missing is left out. A writer
// may give a forgotten id out again, so a reader should not be kept across a writer's batch.
ImageValues StoredValuesReader::read(std::int64_t image) {
    ImageValues out;
    row_.reset();
    row_.bind(1, image);
    if (!row_.step()) {
        row_.reset();
        return out;
    }
    std::vector<std::int64_t> spellings;
    std::vector<PackedNumber> numbers;
    try {
        unpackAscendingIds(row_.blob(0), spellings);
        numbers = unpackNumbers(row_.blob(1));
    } catch (const std::runtime_error&) {
        row_.reset();
        return out;  // a row that does not decode holds no value
    }
    row_.reset();
    for (const std::int64_t spelling : spellings) {
        auto at = values_.find(spelling);
        if (at == values_.end()) {
            value_.reset();
            value_.bind(1, spelling);
            if (!value_.step()) continue;
            at = values_.emplace(spelling, std::make_pair(static_cast<ValueKind>(value_.integer(0)), std::string(value_.blob(1)))).first;
            value_.reset();
        }
        // The folded text fills the spelling too, since the spelling as written is not read.
        out.values.push_back({at->second.first, at->second.second, at->second.second});
    }
    for (const PackedNumber& number : numbers) {
        auto at = keys_.find(number.key);
        if (at == keys_.end()) {
            key_.reset();
            key_.bind(1, number.key);
            if (!key_.step()) continue;
            at = keys_.emplace(number.key, std::string(key_.blob(0))).first;
            key_.reset();
        }
        out.numbers.push_back({at->second, number.value});
    }
    return out;
}

// Returns the distinct images that hold a value the term asks for. A number term is a range over
// image_number; any other term first finds the matching values, then joins their image lists.
// Unknown keys or values give an empty list.
std::vector<std::int64_t> valueTermRows(sqlite3* db, const QueryTerm& term) {
    std::vector<std::int64_t> ids;
    if (term.field == TermField::Number) {
        Statement key(db, "SELECT id FROM number_key WHERE folded = ?1");
        key.bindBlob(1, term.key);
        if (!key.step()) return ids;
        // One of four fixed statements, the bounds bound: open ends are infinities.
        const char* sql = term.lowInclusive
                              ? (term.highInclusive ? "SELECT image FROM image_number WHERE key = ?1 AND value >= ?2 AND value <= ?3"
                                                    : "SELECT image FROM image_number WHERE key = ?1 AND value >= ?2 AND value < ?3")
                              : (term.highInclusive ? "SELECT image FROM image_number WHERE key = ?1 AND value > ?2 AND value <= ?3"
                                                    : "SELECT image FROM image_number WHERE key = ?1 AND value > ?2 AND value < ?3");
        Statement read(db, sql);
        read.bind(1, key.integer(0)).bindReal(2, term.low).bindReal(3, term.high);
        while (read.step()) ids.push_back(read.integer(0));
    } else {
        // Has stands for the fields not named below and is looked up by equal text; the named
        // kinds are compared through containsFolded, so one term can match several values.
        ValueKind kind = ValueKind::Has;
        switch (term.field) {
        case TermField::Model: kind = ValueKind::Model; break;
        case TermField::Sampler: kind = ValueKind::Sampler; break;
        case TermField::Lora: kind = ValueKind::Lora; break;
        case TermField::Tag: kind = ValueKind::Tag; break;
        case TermField::Size: kind = ValueKind::Size; break;
        default: break;
        }
        std::vector<std::int64_t> valueIds;
        if (kind == ValueKind::Has) {
            Statement find(db, "SELECT id FROM facet_value WHERE kind = ?1 AND folded = ?2");
            find.bind(1, kindNumber(kind)).bindBlob(2, term.text);
            if (find.step()) valueIds.push_back(find.integer(0));
        } else {
            // The value texts of one kind are few beside the images: each is
            // looked at, exactly as the matcher would.
            Statement scan(db, "SELECT id, folded FROM facet_value WHERE kind = ?1");
            scan.bind(1, kindNumber(kind));
            while (scan.step()) {
                if (containsFolded(scan.blob(1), term.text)) valueIds.push_back(scan.integer(0));
            }
        }
        Statement images(db, "SELECT block, images FROM value_images WHERE value = ?1");
        for (const std::int64_t value : valueIds) {
            images.reset();
            images.bind(1, value);
            while (images.step()) {
                // unpackBlock may append some ids before it fails, so the old length is kept to
                // cut them off again.
                const std::size_t before = ids.size();
                try {
                    unpackBlock(images.blob(1), images.integer(0), ids);
                } catch (const std::runtime_error&) {
                    ids.resize(before);  // a row that does not decode answers nothing
                }
            }
        }
        if (valueIds.size() <= 1) return ids;  // one value's blocks come in order, each ascending
    }
    // One image can turn up twice, through two matching values or two numbers of one key in the
    // range. Lists 4, 9 and 2, 9 join to 4, 9, 2, 9 and end as 2, 4, 9.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace viewer
