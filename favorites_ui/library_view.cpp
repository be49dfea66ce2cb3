/*
 * Turns the scanned entries into what the list shows. visibleFavoriteRows lower-cases the search
 * text once, keeps the indexes whose entry passes the category and the search filter, and sorts
 * those indexes, so the entries themselves are neither moved nor copied. Labels, previews and
 * type-ahead then read an entry through such an index. No state is kept, so the rows must be built
 * again after each change of the entries, since old indexes may then point elsewhere.
 */
#include "favorites_ui/library_view.h"

#include <algorithm>
#include <string>

#include "core/ascii_case.h"

namespace viewer {

namespace {

// Only A to Z change; full-width and accented letters keep their case and so match only as typed.
char16_t lowerAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

void appendLowered(std::u16string& out, std::u16string_view text) {
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) out[i] = lowerAsciiLetter(out[i]);
}

// Whether `query` occurs in `text` with A to Z of `text` lower-cased.
bool containsLowered(std::u16string_view text, std::u16string_view query) {
    // `query` must not be empty, as query[0] is read next; matchesSearch has already answered that
    // case. The size check also keeps the subtraction for `last` from wrapping round.
    if (query.size() > text.size()) return false;
    const char16_t first = query[0];
    const std::size_t last = text.size() - query.size();
    // In "Red Eyes" with the query "eye", `last` is 5: the e at 1 fails on d against y, and the
    // match comes at 4.
    for (std::size_t i = 0; i <= last; ++i) {
        if (lowerAsciiLetter(text[i]) != first) continue;
        std::size_t j = 1;
        while (j < query.size() && lowerAsciiLetter(text[i + j]) == query[j]) ++j;
        if (j == query.size()) return true;
    }
    return false;
}

}  // namespace

std::vector<std::u16string> buildCategoryList(const std::vector<Favorite>& entries) {
    // With the two fixed labels already in the list, the search below also skips a category that
    // bears one of their names.
    std::vector<std::u16string> list = {kAllCategoriesLabel, kUncategorizedLabel};
    for (const Favorite& entry : entries) {
        if (entry.isOldTemplate || entry.category.empty()) continue;
        if (std::find(list.begin(), list.end(), entry.category) == list.end()) list.push_back(entry.category);
    }
    list.emplace_back(kOldTemplateCategory);
    return list;
}

std::u16string_view displayCategory(const Favorite& entry) {
    return entry.category.empty() ? std::u16string_view(kUncategorizedLabel) : std::u16string_view(entry.category);
}

std::u16string searchQuery(std::u16string_view searchText) {
    std::u16string query;
    appendLowered(query, searchText);
    return query;
}

bool passesCategoryFilter(const Favorite& entry, std::u16string_view categoryFilter) {
    // Old templates show up under their own choice alone, whatever category they carry.
    if (categoryFilter == kAllCategoriesLabel) return !entry.isOldTemplate;
    if (categoryFilter == kOldTemplateCategory) return entry.isOldTemplate;
    return !entry.isOldTemplate && displayCategory(entry) == categoryFilter;
}

bool matchesSearch(const Favorite& entry, std::u16string_view query) {
    if (query.empty()) return true;
    // The order matters for a query that spans a line feed: name and category are neighbours, name
    // and prompt are not.
    const std::u16string* const parts[] = {&entry.name, &entry.category, &entry.prompt, &entry.negative, &entry.text, &entry.originLabel};
    if (query.find(u'\n') != std::u16string_view::npos) {
        // Only a query with a line feed can reach across two fields.
        std::u16string joined;
        for (const std::u16string* part : parts) {
            if (part != parts[0]) joined += u'\n';
            appendLowered(joined, *part);
        }
        return joined.find(query) != std::u16string::npos;
    }
    // Without one, a match lies inside one field: search each in place, the
    // haystack lower-cased on the fly, so that a keystroke copies nothing.
    for (const std::u16string* part : parts) {
        if (containsLowered(*part, query)) return true;
    }
    return false;
}

std::vector<std::size_t> visibleFavoriteRows(const std::vector<Favorite>& entries, std::u16string_view categoryFilter,
                                             std::u16string_view searchText, FavoriteSort sort) {
    const std::u16string query = searchQuery(searchText);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (passesCategoryFilter(entries[i], categoryFilter) && matchesSearch(entries[i], query)) rows.push_back(i);
    }
    // std::u16string compares code unit by code unit, a prefix first.
    if (sort == FavoriteSort::ByName) {
        std::sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return entries[a].name < entries[b].name; });
    } else {
        // The time-stamp form sorts newest first as text; an empty one sorts last.
        std::sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
            const Favorite& x = entries[a];
            const Favorite& y = entries[b];
            if (x.updated != y.updated) return x.updated > y.updated;
            return x.name < y.name;
        });
    }
    return rows;
}

std::u16string_view favoriteKindLabel(const Favorite& entry) {
    // A load error is tested first, since it outranks whatever kind or text the entry holds. An
    // entry with neither prompt nor negative ends at the last label.
    if (!entry.loadError.empty()) return u"読めないファイル";
    if (entry.kind == kKindFull) return u"全文";
    if (!entry.prompt.empty()) return entry.negative.empty() ? u"正のみ" : u"正＋負";
    return u"負のみ";
}

std::optional<std::size_t> findRowByKind(const std::vector<Favorite>& entries, const std::vector<std::size_t>& rows,
                                         std::size_t start, std::u16string_view text, bool wholeLabel) {
    // Also keeps the remainder below from dividing by zero.
    if (rows.empty()) return std::nullopt;
    if (start >= rows.size()) start = 0;
    const std::u16string wanted = lowerAscii(text);
    for (std::size_t step = 0; step < rows.size(); ++step) {
        // With five rows and a start of 3 the order is 3, 4, 0, 1, 2, so each row is tried at most
        // once.
        const std::size_t row = (start + step) % rows.size();
        const std::u16string label = lowerAscii(favoriteKindLabel(entries[rows[row]]));
        if (wholeLabel ? label == wanted : label.starts_with(wanted)) return row;
    }
    return std::nullopt;
}

std::u16string favoritePreview(const Favorite& entry) {
    const std::u16string& source = entry.kind == kKindFull ? entry.text : !entry.prompt.empty() ? entry.prompt : entry.negative;
    // substr stops at the end of a shorter text, so no length check is needed.
    std::u16string preview = source.substr(0, kPreviewUnits);
    std::replace(preview.begin(), preview.end(), u'\n', u' ');
    return preview;
}

std::u16string favoritesTabCaption(const std::vector<Favorite>& entries) {
    const auto count = std::count_if(entries.begin(), entries.end(), [](const Favorite& f) { return !f.isOldTemplate; });
    std::u16string caption = kFavoritesTabCaption;
    caption += u'（';
    // to_string yields plain ASCII digits, so each char widens to one UTF-16 unit.
    for (char c : std::to_string(count)) caption += static_cast<char16_t>(c);
    caption += u'）';
    return caption;
}

}  // namespace viewer
