#include "archive/search_candidates.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "archive/fts_texts.h"
#include "archive/match.h"
#include "archive/sqlite_db.h"
#include "archive/value_store.h"

namespace viewer {
namespace {

// Reading one id from a lookup costs about a twentieth of sifting one
// candidate with the exact rule (its row read, its fields decoded, a folded
// search): a lookup that would read more than this many ids per candidate
// left is not made, and the exact rule decides the rest.
constexpr std::int64_t kLookupRowsPerSift = 16;

// Every clause is first read this far: a term with fewer images is then
// known whole, and the rarest are looked up first. Past it a term is common,
// and reading it whole is left until the plan comes to it.
constexpr std::int64_t kRarityProbeRows = 256;

constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();

const char* lookupSql(FtsTable table) {
    switch (table) {
    case FtsTable::Gram3: return "SELECT rowid FROM gram3 WHERE gram3 MATCH ?1 LIMIT ?2";
    case FtsTable::Gram12: return "SELECT rowid FROM gram12 WHERE gram12 MATCH ?1 LIMIT ?2";
    case FtsTable::Setting: break;
    }
    return "SELECT rowid FROM setting WHERE setting MATCH ?1 LIMIT ?2";
}

// A lookup's rows when there are at most `most` of them (read once and kept
// for the rest of the search); nothing when there are more.
const Ids* lookupRows(SearchContext& context, const FtsLookup& lookup, std::int64_t most) {
    const auto key = std::make_pair(static_cast<int>(lookup.table), lookup.match);
    auto found = context.lookups.find(key);
    if (found != context.lookups.end()) {
        if (found->second.complete) return &found->second.ids;
        if (found->second.atLeast > most) return nullptr;
    }
    Statement read(context.db, lookupSql(lookup.table));
    read.bindText(1, lookup.match);
    read.bind(2, most == kUnbounded ? -1 : most + 1);
    LookupRows rows;
    while (read.step()) rows.ids.push_back(read.integer(0));
    rows.complete = most == kUnbounded || static_cast<std::int64_t>(rows.ids.size()) <= most;
    rows.atLeast = static_cast<std::int64_t>(rows.ids.size());
    if (rows.complete) {
        // FTS5 gives a term's rows in rowid order: sorting 50,000 sorted ids cost a search a few milliseconds.
        if (!std::is_sorted(rows.ids.begin(), rows.ids.end())) std::sort(rows.ids.begin(), rows.ids.end());
        rows.ids.erase(std::unique(rows.ids.begin(), rows.ids.end()), rows.ids.end());
    } else {
        rows.ids.clear();
    }
    LookupRows& kept = context.lookups.insert_or_assign(key, std::move(rows)).first->second;
    return kept.complete ? &kept.ids : nullptr;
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

// A value term's rows (value_store.h), read whole once and kept with the
// lookups under a table number of their own.
const Ids& valueRows(SearchContext& context, const QueryTerm& term) {
    constexpr int kValueTable = 100;
    std::string match = term.text + '\x01' + term.key;
    if (term.field == TermField::Number) {
        char bounds[96];
        std::snprintf(bounds, sizeof bounds, "\x01%a%c%a%c", term.low, term.lowInclusive ? '[' : '(', term.high, term.highInclusive ? ']' : ')');
        match += bounds;
    }
    const auto key = std::make_pair(kValueTable + static_cast<int>(term.field), std::move(match));
    auto found = context.lookups.find(key);
    if (found == context.lookups.end()) {
        LookupRows rows;
        rows.ids = valueTermRows(context.db, term);
        rows.complete = true;
        rows.atLeast = static_cast<std::int64_t>(rows.ids.size());
        found = context.lookups.emplace(key, std::move(rows)).first;
    }
    return found->second.ids;
}

// What the index can say of one term: the images that surely answer it and
// those that may.
struct Answer {
    IdSet yes;
    IdSet maybe;
};

bool answerable(const QueryTerm& term, std::optional<FtsLookup>& lookup) {
    if (term.field == TermField::Path || isValueTerm(term)) return true;
    lookup = ftsLookupFor(term);
    return lookup.has_value();
}

// Nothing when the term's rows are more than `most`.
std::optional<Answer> termAnswer(SearchContext& context, const QueryTerm& term, std::int64_t most) {
    std::optional<FtsLookup> lookup;
    if (!answerable(term, lookup)) return Answer{IdSet::none(), IdSet::all()};
    const bool exact = !lookup || lookup->exact;
    Ids own;
    const Ids* rows = nullptr;
    if (isValueTerm(term)) {
        rows = &valueRows(context, term);
        if (static_cast<std::int64_t>(rows->size()) > most) return std::nullopt;
    } else if (lookup) {
        rows = lookupRows(context, *lookup, most);
        if (!rows) return std::nullopt;
    } else {
        if (context.images > most) return std::nullopt;
        own = pathRows(context.db, term);
        rows = &own;
    }
    if (!term.negated) return exact ? Answer{IdSet{*rows, false}, IdSet::none()} : Answer{IdSet::none(), IdSet{*rows, false}};
    // Not among the rows: surely without the term. Among them: without it
    // only if the rows are a superset.
    return exact ? Answer{IdSet{*rows, true}, IdSet::none()} : Answer{IdSet{*rows, true}, IdSet{*rows, false}};
}

std::optional<Answer> clauseAnswer(SearchContext& context, const QueryClause& clause, std::int64_t most) {
    Answer out{IdSet::none(), IdSet::none()};
    for (const QueryTerm& term : clause.anyOf) {
        const std::optional<Answer> one = termAnswer(context, term, most);
        if (!one) return std::nullopt;
        out.yes = unite(out.yes, one->yes);
        out.maybe = unite(out.maybe, one->maybe);
    }
    out.maybe = subtract(out.maybe, out.yes);
    return out;
}

std::int64_t sizeOf(const SearchContext& context, const IdSet& set) {
    return set.complement ? std::max<std::int64_t>(0, context.images - static_cast<std::int64_t>(set.ids.size()))
                          : static_cast<std::int64_t>(set.ids.size());
}

// The characters of a term's text: of two common terms, the longer is
// likely the rarer.
std::size_t characters(const QueryClause& clause) {
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (const QueryTerm& term : clause.anyOf) {
        std::size_t n = 0;
        for (char c : term.text + term.key) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        fewest = std::min(fewest, n);
    }
    return fewest;
}

}  // namespace

SearchContext searchContext(sqlite3* db) {
    SearchContext context;
    context.db = db;
    Statement highest(db, "SELECT max(id) FROM image");
    if (highest.step()) context.images = highest.integer(0);
    return context;
}

std::vector<ClausePlan> planClauses(SearchContext& context, const Query& query) {
    std::vector<ClausePlan> plan;
    plan.reserve(query.allOf.size());
    for (const QueryClause& clause : query.allOf) {
        ClausePlan one;
        one.clause = &clause;
        one.estimate = 0;
        one.narrows = true;
        one.known = true;
        for (const QueryTerm& term : clause.anyOf) {
            std::optional<FtsLookup> lookup;
            const bool canAnswer = answerable(term, lookup);
            const bool exact = canAnswer && (!lookup || lookup->exact);
            // An excluded term narrows only when its rows are exactly the
            // images holding it; otherwise it only spares some candidates
            // their sifting.
            if (!canAnswer || (term.negated && !exact)) {
                one.narrows = false;
                continue;
            }
            if (isValueTerm(term) && !term.negated) {
                // The value tables give the exact rows at once.
                one.estimate = std::min(context.images, one.estimate + static_cast<std::int64_t>(valueRows(context, term).size()));
                continue;
            }
            if (term.negated || !lookup) {
                one.known = false;  // most images, or a scan of every path
                one.estimate = context.images;
                continue;
            }
            const Ids* rows = lookupRows(context, *lookup, kRarityProbeRows);
            if (!rows) one.known = false;
            one.estimate = std::min(context.images, one.estimate + (rows ? static_cast<std::int64_t>(rows->size()) : context.images));
        }
        one.characters = characters(clause);
        plan.push_back(one);
    }
    std::stable_sort(plan.begin(), plan.end(), [](const ClausePlan& a, const ClausePlan& b) {
        if (a.narrows != b.narrows) return a.narrows;
        if (a.known != b.known) return a.known;
        if (a.known) return a.estimate < b.estimate;
        return a.characters > b.characters;
    });
    return plan;
}

Candidates candidatesFor(SearchContext& context, const std::vector<ClausePlan>& plan) {
    Candidates out{IdSet::all(), IdSet::none()};
    for (const ClausePlan& clause : plan) {
        const IdSet left = unite(out.sure, out.maybe);
        if (left.empty()) return {IdSet::none(), IdSet::none()};
        // Cheaper to sift what is left than to read this clause's rows: the
        // exact rule decides the rest of the query.
        const std::int64_t most = left.complement ? kUnbounded : kLookupRowsPerSift * sizeOf(context, left);
        const std::optional<Answer> answer = clauseAnswer(context, *clause.clause, most);
        if (!answer) return {IdSet::none(), left};
        const IdSet sure = intersect(out.sure, answer->yes);
        const IdSet any = intersect(left, unite(answer->yes, answer->maybe));
        out.sure = sure;
        out.maybe = subtract(any, sure);
    }
    return out;
}

}  // namespace viewer
