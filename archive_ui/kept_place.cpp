/*
 * Carries focus, selection and scroll position from one set of rows to another by turning indices
 * into paths and back. keepPlace must be given the rows its indices belong to; findPlace then
 * looks the paths up in the new rows and reports whether the search for them is finished. An index
 * of -1 stands for no row throughout.
 */
#include "archive_ui/kept_place.h"

#include <algorithm>
#include <unordered_map>

namespace viewer {

namespace {

std::optional<std::string> pathAt(std::span<const SearchHit> rows, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return std::nullopt;
    return rows[static_cast<std::size_t>(index)].path;
}

}  // namespace

KeptPlace keepPlace(const RowPlace& place, std::span<const SearchHit> rows) {
    KeptPlace kept;
    kept.focused = pathAt(rows, place.focused);
    for (int index : place.selected) {
        if (std::optional<std::string> path = pathAt(rows, index)) kept.selected.push_back(std::move(*path));
    }
    kept.top = pathAt(rows, place.top);
    if (kept.top) kept.topOffset = place.topOffset;
    return kept;
}

RowPlace firstPlace(std::size_t rows) {
    RowPlace place;
    if (rows == 0) return place;
    place.focused = 0;
    place.selected = {0};
    place.top = 0;
    return place;
}

FoundPlace findPlace(const KeptPlace& kept, std::span<const SearchHit> rows, bool allRows) {
    // One pass over the rows, however many were selected: Ctrl+A on 100,000 results is a selection too.
    std::unordered_map<std::string_view, int> wanted;
    // emplace keeps an existing key, so an image both focused and selected counts once and `found`
    // can reach wanted.size(). The keys are views into `kept`, which must not change meanwhile.
    if (kept.focused) wanted.emplace(*kept.focused, -1);
    for (const std::string& path : kept.selected) wanted.emplace(path, -1);
    if (kept.top) wanted.emplace(*kept.top, -1);
    std::size_t found = 0;
    for (std::size_t i = 0; i < rows.size() && found < wanted.size(); ++i) {
        auto at = wanted.find(rows[i].path);
        // Of rows sharing a path the first wins, and it is counted once.
        if (at != wanted.end() && at->second < 0) {
            at->second = static_cast<int>(i);
            ++found;
        }
    }
    const auto indexOf = [&](const std::optional<std::string>& path) { return path ? wanted.at(*path) : -1; };

    FoundPlace result;
    RowPlace& place = result.place;
    place.focused = indexOf(kept.focused);
    for (const std::string& path : kept.selected) {
        if (const int index = wanted.at(path); index >= 0) place.selected.push_back(index);
    }
    // The new rows may be in another order: indices found as 7, 2 become 2, 7.
    std::sort(place.selected.begin(), place.selected.end());
    place.selected.erase(std::unique(place.selected.begin(), place.selected.end()), place.selected.end());
    // Tested on what was kept, not on what was found: if the chosen images are gone, nothing is
    // selected in their stead.
    if (!kept.focused && kept.selected.empty() && !rows.empty()) {
        // Nothing was chosen: the keyboard starts at the first row.
        place.focused = 0;
        place.selected = {0};
    }
    place.top = indexOf(kept.top);
    if (place.top >= 0) place.topOffset = kept.topOffset;
    result.settled = allRows || found == wanted.size();
    return result;
}

}  // namespace viewer
