#include "archive/record_sift.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "archive/match.h"
#include "archive/same_snapshot.h"

namespace viewer {
namespace {

// Stepping over this many records costs about one descent of the table.
constexpr std::int64_t kStepRatherThanSeek = 8;

// The progress handler of a reader connection: SQLite asks it every so many
// steps of a statement, and a non-zero answer stops the statement.
constexpr int kStopCheckSteps = 1000;

}  // namespace

RecordSifter::RecordSifter(sqlite3* db, const Query& query)
    : read_(db, "SELECT fields FROM content WHERE id = ?1"),
      range_(db, "SELECT id, fields FROM content WHERE id >= ?1 ORDER BY id"),
      values_(db),
      query_(query),
      asksForValues_(queryAsksForValues(query)) {}

bool RecordSifter::matchesRecord(std::int64_t id, std::string_view record, std::size_t& skipped) {
    // A record that does not decode is passed over and counted; the next
    // index drops it and reads its image again.
    if (!decodeSearchFieldsView(record, fields_)) {
        ++skipped;
        return false;
    }
    // The value terms are held to the values the index keeps of the image.
    return queryMatches(query_, fields_, asksForValues_ ? values_.read(id) : ImageValues{});
}

bool RecordSifter::matches(std::int64_t id, std::size_t& skipped) {
    read_.reset();
    read_.bind(1, id);
    if (!read_.step()) return false;  // dropped by another writer
    const bool match = matchesRecord(id, read_.blob(0), skipped);
    read_.reset();
    return match;
}

Ids RecordSifter::matchingOf(const Ids& ids, std::size_t& skipped) {
    Ids out;
    std::size_t next = 0;
    bool positioned = false;
    while (next < ids.size()) {
        if (!positioned) {
            range_.reset();
            range_.bind(1, ids[next]);
            positioned = true;
        }
        if (!range_.step()) break;  // the rest were dropped by another writer
        const std::int64_t id = range_.integer(0);
        while (next < ids.size() && ids[next] < id) ++next;  // dropped
        if (next == ids.size()) break;
        if (ids[next] == id) {
            if (matchesRecord(id, range_.blob(1), skipped)) out.push_back(id);
            ++next;
        }
        if (next < ids.size() && ids[next] - id > kStepRatherThanSeek) positioned = false;
    }
    range_.reset();
    return out;
}

RecordsSifting::RecordsSifting(sqlite3* db, const Query& query, const Ids& ids, SnapshotProbe* probe)
    : db_(db), query_(query), ids_(ids) {
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t wanted = std::min({kMaxSiftThreads, hardware, ids.size() / kRecordsPerSiftThread});
    if (probe && wanted > 1) readers_ = probe->readers(wanted);
    // Parts of a thousand ids or more, taken in turn by whoever is free, so
    // that the threads end at about the same time.
    const std::size_t partCount = readers_.empty() ? 1 : std::max<std::size_t>(1, std::min(ids.size() / (kRecordsPerSiftThread / 2), 4 * readers_.size()));
    partSize_ = std::max<std::size_t>(1, (ids.size() + partCount - 1) / partCount);
    parts_.resize(partCount);
    if (readers_.empty()) return;
    for (SqliteDb& reader : readers_) {
        sqlite3_progress_handler(
            reader.get(), kStopCheckSteps, [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }, &stop_);
    }
    // A reader that fails leaves its part undone, and finish() sifts it on
    // the caller's connection.
    threads_.start(readers_.size(), [this] {
        sqlite3* connection = readers_[nextReader_++].get();
        try {
            siftParts(connection);
        } catch (const std::exception&) {
        }
    });
}

RecordsSifting::~RecordsSifting() {
    stop_ = true;
    threads_.joinAll();
}

Ids RecordsSifting::partOf(std::size_t part) const {
    const auto at = [&](std::size_t k) { return ids_.begin() + static_cast<std::ptrdiff_t>(std::min(ids_.size(), k * partSize_)); };
    return Ids(at(part), at(part + 1));
}

void RecordsSifting::siftParts(sqlite3* connection) {
    RecordSifter sifter(connection, query_);
    for (std::size_t p = nextPart_++; p < parts_.size() && !stop_; p = nextPart_++) {
        parts_[p].found = sifter.matchingOf(partOf(p), parts_[p].skipped);
        parts_[p].done = true;
    }
}

Ids RecordsSifting::finish(std::size_t& skipped) {
    // The caller takes parts as well; a stop asked of its connection raises here.
    if (inBackground()) siftParts(db_);
    threads_.joinAll();
    Ids out;
    std::optional<RecordSifter> sifter;
    for (std::size_t p = 0; p < parts_.size(); ++p) {
        Part& part = parts_[p];
        if (!part.done) {
            if (!sifter) sifter.emplace(db_, query_);
            part.skipped = 0;
            part.found = sifter->matchingOf(partOf(p), part.skipped);
        }
        out.insert(out.end(), part.found.begin(), part.found.end());
        skipped += part.skipped;
    }
    return out;
}

}  // namespace viewer
