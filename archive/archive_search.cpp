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

struct TermRows {
    Ids ids;
    bool exact = false;
    bool everything = false;  // no table could answer: every image is a candidate
};

const char* lookupSql(FtsTable table) {
    switch (table) {
    case FtsTable::Gram3: return "SELECT rowid FROM gram3 WHERE gram3 MATCH ?1";
    case FtsTable::Gram12: return "SELECT rowid FROM gram12 WHERE gram12 MATCH ?1";
    case FtsTable::Setting: break;
    }
    return "SELECT rowid FROM setting WHERE setting MATCH ?1";
}

// The stored paths are few bytes beside the rest of a row; the index that
// orders them holds them all, so they are read from there.
TermRows pathRows(sqlite3* db, const QueryTerm& term) {
    Statement read(db, "SELECT id, path FROM image INDEXED BY image_newest");
    TermRows rows;
    rows.exact = true;
    while (read.step()) {
        if (containsFolded(read.blob(1), term.text)) rows.ids.push_back(read.integer(0));
    }
    std::sort(rows.ids.begin(), rows.ids.end());
    return rows;
}

TermRows rowsFor(sqlite3* db, const QueryTerm& term) {
    if (term.field == TermField::Path) return pathRows(db, term);
    const std::optional<FtsLookup> lookup = ftsLookupFor(term);
    if (!lookup) return {{}, false, true};
    Statement read(db, lookupSql(lookup->table));
    read.bindText(1, lookup->match);
    TermRows rows;
    rows.exact = lookup->exact;
    while (read.step()) rows.ids.push_back(read.integer(0));
    std::sort(rows.ids.begin(), rows.ids.end());
    return rows;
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
// are its answer; an inexact one's are a superset, so its exclusion cannot
// rule anything out and every candidate it touches is checked afterwards.
Candidates candidatesFor(sqlite3* db, const Query& query) {
    std::optional<Ids> all;
    auto everything = [&]() -> const Ids& {
        if (!all) all = allIds(db);
        return *all;
    };
    Candidates out;
    bool first = true;
    for (const QueryClause& clause : query.allOf) {
        Ids clauseIds;
        for (const QueryTerm& term : clause.anyOf) {
            const TermRows rows = rowsFor(db, term);
            if (!rows.exact || rows.everything) out.settled = false;
            Ids termIds;
            if (rows.everything) termIds = everything();
            else if (!term.negated) termIds = rows.ids;
            else if (rows.exact) termIds = subtract(everything(), rows.ids);
            else termIds = everything();
            clauseIds = unite(clauseIds, termIds);
        }
        out.ids = first ? std::move(clauseIds) : intersect(out.ids, clauseIds);
        first = false;
        if (out.ids.empty()) break;
    }
    return out;
}

void sortNewestFirst(std::vector<SearchHit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        return a.path < b.path;  // std::string compares bytes unsigned: UTF-8 code-point order
    });
}

}  // namespace

std::vector<SearchHit> searchArchive(ArchiveDb& archive, const Query& query, std::size_t limit) {
    sqlite3* db = archive.db.get();
    std::vector<SearchHit> hits;
    if (query.allOf.empty()) {
        Statement read(db, "SELECT id, path, mtime FROM image ORDER BY mtime DESC, path");
        while ((limit == 0 || hits.size() < limit) && read.step()) hits.push_back({read.integer(0), std::string(read.blob(1)), read.integer(2)});
        return hits;
    }
    // The candidates and their rows are read inside one transaction, so a
    // writer committing meanwhile cannot make them disagree.
    execute(db, "BEGIN");
    try {
        const Candidates candidates = candidatesFor(db, query);
        Statement row(db, candidates.settled ? "SELECT path, mtime FROM image WHERE id = ?1"
                                             : "SELECT path, mtime, fields FROM image WHERE id = ?1");
        hits.reserve(candidates.ids.size());
        SearchFieldsView fields;
        for (const std::int64_t id : candidates.ids) {
            row.reset();
            row.bind(1, id);
            if (!row.step()) continue;
            if (!candidates.settled) {
                decodeSearchFieldsView(row.blob(2), fields);
                if (!queryMatches(query, fields)) continue;
            }
            hits.push_back({id, std::string(row.blob(0)), row.integer(1)});
        }
        row.reset();
    } catch (...) {
        execute(db, "COMMIT");
        throw;
    }
    execute(db, "COMMIT");
    sortNewestFirst(hits);
    if (limit != 0 && hits.size() > limit) hits.resize(limit);
    return hits;
}

std::string storedRecord(ArchiveDb& archive, std::int64_t id) {
    Statement read(archive.db.get(), "SELECT fields, texts FROM image WHERE id = ?1");
    read.bind(1, id);
    if (!read.step()) return {};
    return storedRecordJson(decodeSearchFields(read.blob(0)), read.blob(1));
}

SearchFields storedFields(ArchiveDb& archive, std::int64_t id) {
    Statement read(archive.db.get(), "SELECT fields FROM image WHERE id = ?1");
    read.bind(1, id);
    if (!read.step()) return {};
    return decodeSearchFields(read.blob(0));
}

}  // namespace viewer
