#include "archive/archive_search.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "archive/fts_texts.h"
#include "archive/match.h"
#include "archive/stored_record.h"

namespace viewer {
namespace {

using Ids = std::vector<std::int64_t>;  // ascending

Ids allIds(sqlite3* db) {
    Statement read(db, "SELECT id FROM image ORDER BY id");
    Ids out;
    while (read.step()) out.push_back(read.integer(0));
    return out;
}

const char* lookupSql(FtsTable table) {
    switch (table) {
    case FtsTable::Gram3: return "SELECT rowid FROM gram3 WHERE gram3 MATCH ?1";
    case FtsTable::Gram12: return "SELECT rowid FROM gram12 WHERE gram12 MATCH ?1";
    case FtsTable::Setting: break;
    }
    return "SELECT rowid FROM setting WHERE setting MATCH ?1";
}

// A path: term is answered from the stored paths themselves, exactly.
Ids pathRows(sqlite3* db, const QueryTerm& term) {
    Statement read(db, "SELECT id, path FROM image");
    Ids ids;
    while (read.step()) {
        if (containsFolded(read.blob(1), term.text)) ids.push_back(read.integer(0));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The rows the index gives for a term it can answer.
Ids rowsFor(sqlite3* db, const FtsLookup& lookup) {
    Statement read(db, lookupSql(lookup.table));
    read.bindText(1, lookup.match);
    Ids ids;
    while (read.step()) ids.push_back(read.integer(0));
    std::sort(ids.begin(), ids.end());
    return ids;
}

Ids unite(const Ids& a, const Ids& b) {
    Ids out;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

Ids intersect(const Ids& a, const Ids& b) {
    Ids out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

Ids subtract(const Ids& a, const Ids& b) {
    Ids out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

struct Candidates {
    Ids ids;
    bool settled = true;  // false: the exact rule must look at each
};

// Sets of ids combined as the query combines its terms. An exact term's rows
// are its answer; an inexact one's are a superset, so its exclusion rules
// nothing out (and is not even looked up) and every candidate is checked
// afterwards. A clause that any image may answer narrows nothing.
Candidates candidatesFor(sqlite3* db, const Query& query) {
    std::optional<Ids> all;
    auto everything = [&]() -> const Ids& {
        if (!all) all = allIds(db);
        return *all;
    };
    Candidates out;
    std::optional<Ids> narrowed;  // nothing yet: every image
    for (const QueryClause& clause : query.allOf) {
        Ids clauseIds;
        bool anyImage = false;
        for (const QueryTerm& term : clause.anyOf) {
            const bool byPath = term.field == TermField::Path;
            const std::optional<FtsLookup> lookup = byPath ? std::nullopt : ftsLookupFor(term);
            const bool exact = byPath || (lookup && lookup->exact);
            if (!exact) out.settled = false;
            if ((!byPath && !lookup) || (term.negated && !exact)) {
                anyImage = true;
                continue;
            }
            const Ids rows = byPath ? pathRows(db, term) : rowsFor(db, *lookup);
            clauseIds = unite(clauseIds, term.negated ? subtract(everything(), rows) : rows);
        }
        if (anyImage) continue;
        narrowed = narrowed ? intersect(*narrowed, clauseIds) : std::move(clauseIds);
        if (narrowed->empty()) break;
    }
    out.ids = narrowed ? std::move(*narrowed) : everything();
    return out;
}

void sortNewestFirst(std::vector<SearchHit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        return a.path < b.path;  // std::string compares bytes unsigned: UTF-8 code-point order
    });
}

}  // namespace

namespace {

std::vector<SearchHit> allMatches(sqlite3* db, const Query& query, std::size_t& skipped) {
    std::vector<SearchHit> hits;
    if (query.allOf.empty()) {
        Statement read(db, "SELECT id, path, mtime FROM image");
        while (read.step()) hits.push_back({read.integer(0), std::string(read.blob(1)), read.integer(2)});
        sortNewestFirst(hits);
        return hits;
    }
    // The candidates and their rows are read inside one transaction, so a
    // writer committing meanwhile cannot make them disagree.
    execute(db, "BEGIN");
    try {
        const Candidates candidates = candidatesFor(db, query);
        Statement row(db, candidates.settled ? "SELECT path, mtime FROM image WHERE id = ?1"
                                             : "SELECT path, mtime, fields FROM image JOIN content USING (id) WHERE id = ?1");
        hits.reserve(candidates.ids.size());
        SearchFieldsView fields;
        for (const std::int64_t id : candidates.ids) {
            row.reset();
            row.bind(1, id);
            if (!row.step()) continue;
            if (!candidates.settled) {
                // A record that does not decode is passed over and counted;
                // the next index drops it and reads its image again.
                if (!decodeSearchFieldsView(row.blob(2), fields)) {
                    ++skipped;
                    continue;
                }
                if (!queryMatches(query, fields)) continue;
            }
            hits.push_back({id, std::string(row.blob(0)), row.integer(1)});
        }
        row.reset();
    } catch (...) {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        throw;
    }
    execute(db, "COMMIT");
    sortNewestFirst(hits);
    return hits;
}

}  // namespace

SearchOutcome searchArchive(ArchiveDb& archive, const Query& query, const SearchPage& page) {
    SearchOutcome outcome;
    try {
        outcome.hits = allMatches(archive.db.get(), query, outcome.skippedRecords);
    } catch (const SqliteInterrupted& e) {
        throw SearchInterrupted(e.what());
    }
    std::vector<SearchHit>& hits = outcome.hits;
    const std::size_t from = std::min(page.offset, hits.size());
    hits.erase(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(from));
    if (page.limit != 0 && hits.size() > page.limit) hits.resize(page.limit);
    return outcome;
}

std::size_t countMatches(ArchiveDb& archive, const Query& query) {
    return searchArchive(archive, query, {}).hits.size();
}

EntryFetch storedEntry(ArchiveDb& archive, std::int64_t id, StoredEntry& out) {
    Statement read(archive.db.get(), "SELECT fields, texts FROM content WHERE id = ?1");
    read.bind(1, id);
    if (!read.step()) return EntryFetch::Gone;
    try {
        out.fields = decodeSearchFields(read.blob(0));
        out.image = storedImage(out.fields, read.blob(1));
    } catch (const std::runtime_error&) {
        return EntryFetch::Damaged;
    }
    return EntryFetch::Found;
}

SearchFields storedFields(ArchiveDb& archive, std::int64_t id) {
    Statement read(archive.db.get(), "SELECT fields FROM content WHERE id = ?1");
    read.bind(1, id);
    if (!read.step()) return {};
    SearchFields fields;
    try {
        fields = decodeSearchFields(read.blob(0));
    } catch (const std::runtime_error&) {
        return {};  // damaged: shown by its path alone
    }
    return fields;
}

}  // namespace viewer
