#include "archive/facets.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "archive/value_store_packing.h"

namespace viewer {
namespace {

struct ValueRow {
    std::int64_t id = 0;
    int kind = 0;
    std::int64_t count = 0;
};

// Adds `sign` for each value of each image in `images`: one row of packed
// spelling ids per image, each spelling's value looked up in memory.
void countImages(sqlite3* db, const std::vector<std::int64_t>& images, const std::vector<std::int64_t>& valueOfSpelling,
                 std::vector<std::int64_t>& counts, std::int64_t sign) {
    Statement read(db, "SELECT spellings FROM image_values WHERE image = ?1");
    std::vector<std::int64_t> spellings;
    for (const std::int64_t image : images) {
        read.reset();
        read.bind(1, image);
        if (!read.step()) continue;
        spellings.clear();
        try {
            unpackAscendingIds(read.blob(0), spellings);
        } catch (const std::runtime_error&) {
            continue;  // a row that does not decode holds no value
        }
        for (const std::int64_t spelling : spellings) {
            if (spelling < 0 || static_cast<std::size_t>(spelling) >= valueOfSpelling.size()) continue;
            const auto value = static_cast<std::size_t>(valueOfSpelling[static_cast<std::size_t>(spelling)]);
            if (value < counts.size()) counts[value] += sign;
        }
    }
}

std::string mostFrequentSpelling(Statement& read, std::int64_t value) {
    read.reset();
    read.bind(1, value);
    std::string out = read.step() ? std::string(read.blob(0)) : std::string();
    read.reset();
    return out;
}

}  // namespace

std::vector<FacetList> facetsOf(ArchiveDb& archive, const std::vector<std::int64_t>* images, std::optional<std::size_t> top) {
    sqlite3* db = archive.db.get();
    // One read transaction, so that the counts and the rows agree with each other.
    execute(db, "BEGIN");
    std::vector<FacetList> out;
    try {
        std::vector<ValueRow> rows;
        std::int64_t maxId = 0;
        {
            Statement read(db, "SELECT id, kind, images FROM facet_value");
            while (read.step()) {
                rows.push_back({read.integer(0), static_cast<int>(read.integer(1)), read.integer(2)});
                maxId = std::max(maxId, rows.back().id);
            }
        }
        std::vector<std::int64_t> counts(static_cast<std::size_t>(maxId) + 1, 0);
        // The value of each spelling id, -1 for none: a few thousand entries.
        std::vector<std::int64_t> valueOfSpelling;
        if (images) {
            Statement read(db, "SELECT id, value FROM facet_spelling");
            while (read.step()) {
                const std::int64_t id = read.integer(0);
                if (id < 0) continue;
                if (static_cast<std::size_t>(id) >= valueOfSpelling.size()) valueOfSpelling.resize(static_cast<std::size_t>(id) + 1, -1);
                valueOfSpelling[static_cast<std::size_t>(id)] = read.integer(1);
            }
        }
        if (!images) {
            for (const ValueRow& row : rows) counts[static_cast<std::size_t>(row.id)] = row.count;
        } else {
            std::vector<std::int64_t> all;
            {
                Statement read(db, "SELECT id FROM image ORDER BY id");
                while (read.step()) all.push_back(read.integer(0));
            }
            if (images->size() * 2 <= all.size()) {
                countImages(db, *images, valueOfSpelling, counts, 1);
            } else {
                // Most of the index: the whole counts less those of the images left out.
                for (const ValueRow& row : rows) counts[static_cast<std::size_t>(row.id)] = row.count;
                std::vector<std::int64_t> rest;
                std::set_difference(all.begin(), all.end(), images->begin(), images->end(), std::back_inserter(rest));
                countImages(db, rest, valueOfSpelling, counts, -1);
            }
        }
        Statement spelling(db, "SELECT spelling FROM facet_spelling WHERE value = ?1 AND images > 0 ORDER BY images DESC, spelling LIMIT 1");
        for (const FacetKindInfo& info : kFacetKinds) {
            const std::size_t most = top.value_or(info.defaultTop);
            std::vector<std::pair<std::int64_t, std::int64_t>> found;  // count, id
            for (const ValueRow& row : rows) {
                const std::int64_t count = counts[static_cast<std::size_t>(row.id)];
                if (row.kind == static_cast<int>(info.kind) && count > 0) found.emplace_back(count, row.id);
            }
            std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            // Ties are ordered by the text shown, so every value tied with the
            // last one kept is read before the cut.
            std::size_t keep = std::min(most, found.size());
            if (keep > 0) {
                const std::int64_t last = found[keep - 1].first;
                while (keep < found.size() && found[keep].first == last) ++keep;
            }
            FacetList list{info.kind, {}};
            for (std::size_t i = 0; i < keep; ++i) list.entries.push_back({mostFrequentSpelling(spelling, found[i].second), found[i].first});
            std::sort(list.entries.begin(), list.entries.end(), [](const FacetEntry& a, const FacetEntry& b) {
                if (a.count != b.count) return a.count > b.count;
                return a.text < b.text;  // bytes compare unsigned: code-point order
            });
            if (list.entries.size() > most) list.entries.resize(most);
            out.push_back(std::move(list));
        }
    } catch (...) {
        execute(db, "COMMIT");
        throw;
    }
    execute(db, "COMMIT");
    return out;
}

}  // namespace viewer
