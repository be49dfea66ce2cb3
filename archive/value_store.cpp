#include "archive/value_store.h"

#include <algorithm>
#include <stdexcept>

#include "archive/match.h"
#include "archive/stored_record.h"

namespace viewer {
namespace {

constexpr std::string_view kNovelAiGenerator = "NovelAI";

int kindNumber(ValueKind kind) { return static_cast<int>(kind); }

}  // namespace

ValueWriter::ValueWriter(sqlite3* db)
    : db_(db),
      findValue_(db, "SELECT id FROM facet_value WHERE kind = ?1 AND folded = ?2"),
      addValue_(db, "INSERT INTO facet_value(kind, folded, images) VALUES(?1, ?2, 0)"),
      findSpelling_(db, "SELECT id FROM facet_spelling WHERE value = ?1 AND spelling = ?2"),
      addSpelling_(db, "INSERT INTO facet_spelling(value, spelling, images) VALUES(?1, ?2, 0)"),
      findKey_(db, "SELECT id FROM number_key WHERE folded = ?1"),
      addKey_(db, "INSERT INTO number_key(folded) VALUES(?1)"),
      addFacet_(db, "INSERT OR IGNORE INTO image_facet(kind, value, image, spelling) VALUES(?1, ?2, ?3, ?4)"),
      addNumber_(db, "INSERT OR IGNORE INTO image_number(key, value, image) VALUES(?1, ?2, ?3)"),
      facetsOf_(db, "SELECT value, spelling FROM image_facet WHERE image = ?1"),
      dropFacets_(db, "DELETE FROM image_facet WHERE image = ?1"),
      dropNumbers_(db, "DELETE FROM image_number WHERE image = ?1") {}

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
        id = sqlite3_last_insert_rowid(db_);
    }
    findValue_.reset();
    values_.emplace(key, id);
    return id;
}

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

void ValueWriter::add(std::int64_t image, const ImageValues& values) {
    for (const ImageValue& value : values.values) {
        const std::int64_t id = valueId(value.kind, value.folded);
        const std::int64_t spelling = spellingId(id, value.spelling);
        addFacet_.reset();
        addFacet_.bind(1, kindNumber(value.kind)).bind(2, id).bind(3, image).bind(4, spelling).run();
        if (sqlite3_changes(db_) == 0) continue;  // the image had it already
        ++valueDelta_[id];
        ++spellingDelta_[spelling];
    }
    for (const ImageNumber& number : values.numbers) {
        addNumber_.reset();
        addNumber_.bind(1, keyId(number.key)).bindReal(2, number.value).bind(3, image).run();
    }
}

// What the rows of the image say is taken off the counts: no derivation, so
// that a delete never depends on how the values were made.
void ValueWriter::drop(std::int64_t image) {
    facetsOf_.reset();
    facetsOf_.bind(1, image);
    while (facetsOf_.step()) {
        --valueDelta_[facetsOf_.integer(0)];
        --spellingDelta_[facetsOf_.integer(1)];
    }
    facetsOf_.reset();
    dropFacets_.reset();
    dropFacets_.bind(1, image).run();
    dropNumbers_.reset();
    dropNumbers_.bind(1, image).run();
}

void ValueWriter::finish() {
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
}

void rebuildImageValues(sqlite3* db) {
    for (const char* table : {"facet_value", "facet_spelling", "image_facet", "number_key", "image_number"}) {
        execute(db, (std::string("DELETE FROM ") + table).c_str());
    }
    ValueWriter writer(db);
    Statement read(db, "SELECT content.id, fields, texts, failed FROM content JOIN image USING (id)");
    SearchFieldsView view;
    while (read.step()) {
        const std::int64_t id = read.integer(0);
        try {
            const SearchFields fields = decodeSearchFields(read.blob(1));
            std::string source;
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
    : values_(db, "SELECT facet_value.kind, folded FROM image_facet JOIN facet_value ON facet_value.id = image_facet.value WHERE image = ?1"),
      numbers_(db, "SELECT folded, value FROM image_number JOIN number_key ON number_key.id = image_number.key WHERE image = ?1") {}

ImageValues StoredValuesReader::read(std::int64_t image) {
    ImageValues out;
    values_.reset();
    values_.bind(1, image);
    while (values_.step()) {
        const std::string folded(values_.blob(1));
        out.values.push_back({static_cast<ValueKind>(values_.integer(0)), folded, folded});
    }
    values_.reset();
    numbers_.reset();
    numbers_.bind(1, image);
    while (numbers_.step()) out.numbers.push_back({std::string(numbers_.blob(0)), numbers_.real(1)});
    numbers_.reset();
    return out;
}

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
        ValueKind kind = ValueKind::Has;
        switch (term.field) {
        case TermField::Model: kind = ValueKind::Model; break;
        case TermField::Sampler: kind = ValueKind::Sampler; break;
        case TermField::Lora: kind = ValueKind::Lora; break;
        case TermField::Tag: kind = ValueKind::Tag; break;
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
        Statement images(db, "SELECT image FROM image_facet WHERE kind = ?1 AND value = ?2");
        for (const std::int64_t value : valueIds) {
            images.reset();
            images.bind(1, kindNumber(kind)).bind(2, value);
            while (images.step()) ids.push_back(images.integer(0));
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace viewer
