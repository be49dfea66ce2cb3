#include "archive/archive_search.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "archive/match.h"
#include "archive/record_sift.h"
#include "archive/same_snapshot.h"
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

void sortNewestFirst(std::vector<SearchHit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        return a.path < b.path;  // std::string compares bytes unsigned: UTF-8 code-point order, as SQLite's BLOB order
    });
}

SearchHit hitOf(const Statement& row) { return {row.integer(0), std::string(row.blob(1)), row.integer(2)}; }

// Walks the rows in result order, keeping those `keep` accepts, until
// `wanted` are kept or the rows end.
template <typename Keep>
void walkOrdered(sqlite3* db, std::size_t wanted, std::vector<SearchHit>& hits, Keep keep) {
    Statement row(db, kOrderedSql);
    while (hits.size() < wanted && row.step()) {
        if (keep(row.integer(0))) hits.push_back(hitOf(row));
    }
}

// Every row in result order while other threads sift the candidates: a sure
// row is a hit at once, a candidate's row waits with its path in one buffer
// (most of an exclusion's candidates are dropped, and would cost a string
// each) until the sifting says whether it is one.
std::vector<SearchHit> walkBesideSifting(sqlite3* db, const Candidates& candidates, std::int64_t highest, RecordsSifting& sifting,
                                         std::size_t& skipped) {
    struct Waiting {
        std::size_t sureBefore;  // sure hits walked before it
        std::int64_t id;
        std::int64_t mtime;
        std::size_t from;  // its path in `paths`
        std::size_t length;
    };
    const IdBits sure(candidates.sure, highest);
    const IdBits maybe(candidates.maybe, highest);
    // Grown once rather than copied at each doubling: the sizes are known.
    constexpr std::size_t kPathBytes = 64;  // about a stored path's length
    const std::int64_t images = std::max<std::int64_t>(highest, 0);
    const std::size_t sureCount = candidates.sure.complement ? static_cast<std::size_t>(images) - std::min<std::size_t>(images, candidates.sure.ids.size())
                                                             : candidates.sure.ids.size();
    std::vector<SearchHit> sureHits;
    sureHits.reserve(sureCount);
    std::vector<Waiting> waiting;
    waiting.reserve(candidates.maybe.ids.size());
    std::string paths;
    paths.reserve(candidates.maybe.ids.size() * kPathBytes);
    Statement row(db, kOrderedSql);
    while (row.step()) {
        const std::int64_t id = row.integer(0);
        if (sure.contains(id)) {
            sureHits.push_back(hitOf(row));
        } else if (maybe.contains(id)) {
            const std::string_view path = row.blob(1);
            waiting.push_back({sureHits.size(), id, row.integer(2), paths.size(), path.size()});
            paths += path;
        }
    }
    const IdSet matched{sifting.finish(skipped), false};
    const IdBits matches(matched, highest);
    std::vector<SearchHit> hits;
    hits.reserve(sureHits.size() + matched.ids.size());
    std::size_t nextSure = 0;
    for (const Waiting& w : waiting) {
        for (; nextSure < w.sureBefore; ++nextSure) hits.push_back(std::move(sureHits[nextSure]));
        if (matches.contains(w.id)) hits.push_back({w.id, paths.substr(w.from, w.length), w.mtime});
    }
    for (; nextSure < sureHits.size(); ++nextSure) hits.push_back(std::move(sureHits[nextSure]));
    return hits;
}

// The candidates' own rows read by id and ordered: for a few candidates, far
// fewer rows than a walk through the ordered index.
std::vector<SearchHit> byId(sqlite3* db, const Query& query, const Candidates& candidates, SnapshotProbe* probe, std::size_t& skipped) {
    const Ids found = unite(candidates.sure, IdSet{matchingRecords(db, query, candidates.maybe.ids, probe, skipped), false}).ids;
    Statement row(db, "SELECT id, path, mtime FROM image WHERE id = ?1");
    std::vector<SearchHit> hits;
    hits.reserve(found.size());
    for (const std::int64_t id : found) {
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

// The page looked for in the first kProbeRows rows, each held to the exact
// rule; true when it is filled or the rows end. A quarter of the way in, at
// less than half the pace that fills it in time, the walk gives up: a query
// of many common words (a pasted prompt) is dense by each word and rare as a
// whole, and sifting every probe row cost it more than its candidates.
bool pageInFirstRows(sqlite3* db, std::size_t wanted, RecordSifter& sifter, std::vector<SearchHit>& hits, std::size_t& skipped) {
    Statement row(db, kOrderedSql);
    for (std::int64_t walked = 0; hits.size() < wanted; ++walked) {
        if (walked == kProbeRows) return false;
        if (walked == kProbeRows / 4 && hits.size() * 8 < wanted) return false;
        if (!row.step()) return true;
        if (sifter.matches(row.integer(0), skipped)) hits.push_back(hitOf(row));
    }
    return true;
}

// `probe` is there when every match is wanted: their records may then be
// sifted on several threads.
std::vector<SearchHit> orderedMatches(sqlite3* db, const Query& query, const SearchPage& page, SnapshotProbe* probe, std::size_t& skipped) {
    const std::size_t wanted = wantedOf(page);
    std::vector<SearchHit> hits;
    if (query.allOf.empty()) {
        walkOrdered(db, wanted, hits, [](std::int64_t) { return true; });
        return hits;
    }
    SearchContext context = searchContext(db);
    const std::vector<ClausePlan> plan = planClauses(context, query);
    RecordSifter sifter(db, query);
    if (worthProbing(context, plan, page)) {
        std::size_t probeSkipped = 0;
        if (pageInFirstRows(db, wanted, sifter, hits, probeSkipped)) {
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
    if (!walk) return byId(db, query, candidates, probe, skipped);
    if (page.limit == 0 && !candidates.maybe.complement) {
        // The walk goes to the end, so every candidate is sifted anyway: all
        // at once, in id order, on threads of their own while this one walks.
        RecordsSifting sifting(db, query, candidates.maybe.ids, probe);
        if (!sifting.inBackground()) {
            const IdSet found = unite(candidates.sure, IdSet{sifting.finish(skipped), false});
            const IdBits bits(found, context.images);
            walkOrdered(db, wanted, hits, [&](std::int64_t id) { return bits.contains(id); });
            return hits;
        }
        return walkBesideSifting(db, candidates, context.images, sifting, skipped);
    }
    walkOrdered(db, wanted, hits, [&](std::int64_t id) {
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
        // Only an answer to the end sifts enough records to be worth more connections.
        std::optional<SnapshotProbe> probe;
        if (page.limit == 0) probe.emplace(db);
        ReadTransaction transaction(db);
        outcome.hits = orderedMatches(db, query, page, probe ? &*probe : nullptr, outcome.skippedRecords);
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
        SnapshotProbe probe(db);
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
        std::size_t skipped = 0;
        if (!candidates.maybe.complement) return count + matchingRecords(db, query, candidates.maybe.ids, &probe, skipped).size();
        RecordSifter sifter(db, query);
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
        SnapshotProbe probe(db);
        ReadTransaction transaction(db);
        Ids out;
        if (query.allOf.empty()) {
            Statement ids(db, "SELECT id FROM image ORDER BY id");
            while (ids.step()) out.push_back(ids.integer(0));
            return out;
        }
        SearchContext context = searchContext(db);
        const Candidates candidates = candidatesFor(context, planClauses(context, query));
        std::size_t skipped = 0;
        if (candidates.maybe.complement) {
            RecordSifter sifter(db, query);
            Statement ids(db, "SELECT id FROM image ORDER BY id");
            while (ids.step()) {
                const std::int64_t id = ids.integer(0);
                if (candidates.sure.contains(id) || (candidates.maybe.contains(id) && sifter.matches(id, skipped))) out.push_back(id);
            }
            return out;
        }
        const IdSet found = unite(candidates.sure, IdSet{matchingRecords(db, query, candidates.maybe.ids, &probe, skipped), false});
        if (!found.complement) return found.ids;
        const IdBits bits(found, context.images);
        Statement ids(db, "SELECT id FROM image ORDER BY id");
        while (ids.step()) {
            if (bits.contains(ids.integer(0))) out.push_back(ids.integer(0));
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
