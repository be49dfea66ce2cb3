#include "archive/archive_search.h"

#include <algorithm>
#include <limits>

#include "archive/match.h"
#include "archive/search_candidates.h"
#include "archive/stored_record.h"
#include "archive/value_store.h"

namespace viewer {
namespace {

// A page asked for within the first this many rows of the ordered index is
// looked for there first, each row held to the exact rule: a query that
// most images answer ("a", a lone exclusion) fills its page in a few rows,
// where reading its candidates would list nearly every image. If the page
// is not full by then, the candidates are read as for any other query.
constexpr std::int64_t kProbeRows = 2048;

// Every row in result order: the ordered index image_newest answers it
// without sorting, and with the id it holds without reading the table.
constexpr const char* kOrderedSql = "SELECT id, path, mtime FROM image ORDER BY mtime DESC, path";

// The candidates and their rows are read inside one transaction, so a writer
// committing meanwhile cannot make them disagree.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : db_(db) { execute(db, "BEGIN"); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    // A search stopped from outside may have its COMMIT stopped too: the
    // transaction must not outlive the search, or the next BEGIN fails.
    ~ReadTransaction() {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_;
};

// Holds one image's fields to the exact rule. A record whose fields do not
// decode is left out and counted.
class Sifter {
public:
    Sifter(sqlite3* db, const Query& query)
        : read_(db, "SELECT fields FROM content WHERE id = ?1"), values_(db), query_(query), asksForValues_(queryAsksForValues(query)) {}

    bool matches(std::int64_t id, std::size_t& skipped) {
        read_.reset();
        read_.bind(1, id);
        if (!read_.step()) return false;  // dropped by another writer
        // A record that does not decode is passed over and counted; the next
        // index drops it and reads its image again.
        bool match = false;
        // The value terms are held to the values the index keeps of the image.
        if (decodeSearchFieldsView(read_.blob(0), fields_)) match = queryMatches(query_, fields_, asksForValues_ ? values_.read(id) : ImageValues{});
        else ++skipped;
        read_.reset();
        return match;
    }

private:
    Statement read_;
    StoredValuesReader values_;
    const Query& query_;
    bool asksForValues_ = false;
    SearchFieldsView fields_;
};

void sortNewestFirst(std::vector<SearchHit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        return a.path < b.path;  // std::string compares bytes unsigned: UTF-8 code-point order, as SQLite's BLOB order
    });
}

SearchHit hitOf(const Statement& row) { return {row.integer(0), std::string(row.blob(1)), row.integer(2)}; }

// Walks the rows in result order, keeping those `keep` accepts, until
// `wanted` are kept or `rows` are walked; whether the walk reached the end.
template <typename Keep>
bool walkOrdered(sqlite3* db, std::size_t wanted, std::int64_t rows, std::vector<SearchHit>& hits, Keep keep) {
    Statement row(db, kOrderedSql);
    for (std::int64_t walked = 0; hits.size() < wanted; ++walked) {
        if (walked == rows) return false;
        if (!row.step()) return true;
        if (keep(row.integer(0))) hits.push_back(hitOf(row));
    }
    return false;
}

// The candidates' own rows read by id and ordered: for a few candidates, far
// fewer rows than a walk through the ordered index.
std::vector<SearchHit> byId(sqlite3* db, const Candidates& candidates, Sifter& sifter, std::size_t& skipped) {
    const Ids all = unite(candidates.sure, candidates.maybe).ids;
    Statement row(db, "SELECT id, path, mtime FROM image WHERE id = ?1");
    std::vector<SearchHit> hits;
    hits.reserve(all.size());
    for (const std::int64_t id : all) {
        if (!candidates.sure.contains(id) && !sifter.matches(id, skipped)) continue;
        row.reset();
        row.bind(1, id);
        if (row.step()) hits.push_back(hitOf(row));
        row.reset();
    }
    sortNewestFirst(hits);
    return hits;
}

std::size_t wantedOf(const SearchPage& page) {
    return page.limit == 0 ? std::numeric_limits<std::size_t>::max() : page.offset + page.limit;
}

// Whether the query's page is likely among the first rows: the plan's
// narrowest clause leaves enough images that the page fills within the probe.
bool worthProbing(const SearchContext& context, const std::vector<ClausePlan>& plan, const SearchPage& page) {
    if (page.limit == 0) return false;
    std::int64_t leaves = context.images;
    for (const ClausePlan& clause : plan) {
        if (clause.narrows) leaves = std::min(leaves, clause.estimate);
    }
    if (leaves <= 0) return false;
    const double rowsNeeded = static_cast<double>(page.offset + page.limit) * static_cast<double>(context.images) / static_cast<double>(leaves);
    return rowsNeeded <= static_cast<double>(kProbeRows);
}

std::vector<SearchHit> orderedMatches(sqlite3* db, const Query& query, const SearchPage& page, std::size_t& skipped) {
    const std::size_t wanted = wantedOf(page);
    std::vector<SearchHit> hits;
    if (query.allOf.empty()) {
        walkOrdered(db, wanted, -1, hits, [](std::int64_t) { return true; });
        return hits;
    }
    SearchContext context = searchContext(db);
    const std::vector<ClausePlan> plan = planClauses(context, query);
    Sifter sifter(db, query);
    if (worthProbing(context, plan, page)) {
        std::size_t probeSkipped = 0;
        const bool ended = walkOrdered(db, wanted, kProbeRows, hits, [&](std::int64_t id) { return sifter.matches(id, probeSkipped); });
        if (ended || hits.size() >= wanted) {
            skipped = probeSkipped;
            return hits;
        }
        hits.clear();
    }
    const Candidates candidates = candidatesFor(context, plan);
    const IdSet any = unite(candidates.sure, candidates.maybe);
    if (any.empty()) return hits;
    // A walk reads about wanted × images / candidates rows of the ordered
    // index; reading the candidates by id costs a few times more per row and
    // an ordering.
    const bool walk = any.complement ||
                      static_cast<double>(std::min<std::size_t>(wanted, any.ids.size())) * static_cast<double>(context.images) /
                              static_cast<double>(any.ids.size()) <
                          4.0 * static_cast<double>(any.ids.size());
    if (!walk) return byId(db, candidates, sifter, skipped);
    walkOrdered(db, wanted, -1, hits, [&](std::int64_t id) {
        if (candidates.sure.contains(id)) return true;
        return candidates.maybe.contains(id) && sifter.matches(id, skipped);
    });
    return hits;
}

}  // namespace

SearchOutcome searchArchive(ArchiveDb& archive, const Query& query, const SearchPage& page) {
    SearchOutcome outcome;
    try {
        sqlite3* db = archive.db.get();
        ReadTransaction transaction(db);
        outcome.hits = orderedMatches(db, query, page, outcome.skippedRecords);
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
    try {
        sqlite3* db = archive.db.get();
        ReadTransaction transaction(db);
        auto countAll = [&] {
            Statement count(db, "SELECT count(*) FROM image");
            return count.step() ? static_cast<std::size_t>(count.integer(0)) : 0;
        };
        if (query.allOf.empty()) return countAll();
        SearchContext context = searchContext(db);
        const Candidates candidates = candidatesFor(context, planClauses(context, query));
        std::size_t count = candidates.sure.complement ? countAll() - candidates.sure.ids.size() : candidates.sure.ids.size();
        if (candidates.maybe.empty()) return count;
        Sifter sifter(db, query);
        std::size_t skipped = 0;
        if (!candidates.maybe.complement) {
            for (const std::int64_t id : candidates.maybe.ids) count += sifter.matches(id, skipped);
            return count;
        }
        Statement ids(db, "SELECT id FROM image");
        while (ids.step()) {
            const std::int64_t id = ids.integer(0);
            if (candidates.maybe.contains(id) && sifter.matches(id, skipped)) ++count;
        }
        return count;
    } catch (const SqliteInterrupted& e) {
        throw SearchInterrupted(e.what());
    }
}

std::vector<std::int64_t> matchingImageIds(ArchiveDb& archive, const Query& query) {
    try {
        sqlite3* db = archive.db.get();
        ReadTransaction transaction(db);
        Ids out;
        if (query.allOf.empty()) {
            Statement ids(db, "SELECT id FROM image ORDER BY id");
            while (ids.step()) out.push_back(ids.integer(0));
            return out;
        }
        SearchContext context = searchContext(db);
        const Candidates candidates = candidatesFor(context, planClauses(context, query));
        Sifter sifter(db, query);
        std::size_t skipped = 0;
        auto keep = [&](std::int64_t id) { return candidates.sure.contains(id) || (candidates.maybe.contains(id) && sifter.matches(id, skipped)); };
        if (candidates.sure.complement || candidates.maybe.complement) {
            Statement ids(db, "SELECT id FROM image ORDER BY id");
            while (ids.step()) {
                if (keep(ids.integer(0))) out.push_back(ids.integer(0));
            }
            return out;
        }
        for (const std::int64_t id : unite(candidates.sure, candidates.maybe).ids) {
            if (keep(id)) out.push_back(id);
        }
        return out;
    } catch (const SqliteInterrupted& e) {
        throw SearchInterrupted(e.what());
    }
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
