// What the favorites list shows of the scanned library: the category
// choices, which entries pass the category and search filters, their order,
// the texts of each row and the tab caption. Pure functions over the list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "favorites/favorite.h"

namespace viewer {

// The first category choice: every favorite, old templates excluded.
inline constexpr char16_t kAllCategoriesLabel[] = u"すべて";
inline constexpr char16_t kFavoritesTabCaption[] = u"お気に入り";
// The preview column shows at most this much of a favorite's text.
inline constexpr std::size_t kPreviewUnits = 100;

// Items of the sort combo box, in order.
enum class FavoriteSort { ByName = 0, ByUpdate = 1 };

// "すべて", "未分類", every non-empty category of a favorite (not an old
// template) once in order of first appearance, "旧テンプレ（txt）". A folder
// named like one of the fixed choices adds nothing.
std::vector<std::u16string> buildCategoryList(const std::vector<Favorite>& entries);

// The category name the entry is filed under in the user interface: its
// category, or "未分類" at the top level.
std::u16string_view displayCategory(const Favorite& entry);

// The search text with A to Z lower-cased and nothing else changed.
std::u16string searchQuery(std::u16string_view searchText);

// Whether the entry belongs to the chosen category choice.
bool passesCategoryFilter(const Favorite& entry, std::u16string_view categoryFilter);

// Whether `query` (already lower-cased by searchQuery) occurs in the entry's
// name, raw category, prompt, negative, text and origin label joined by line
// feeds, with A to Z lower-cased. An empty query matches everything.
bool matchesSearch(const Favorite& entry, std::u16string_view query);

// Indexes into `entries` that pass both filters, in display order: by name
// ascending, or by `updated` descending (empty last) then name, comparing
// UTF-16 code units.
std::vector<std::size_t> visibleFavoriteRows(const std::vector<Favorite>& entries, std::u16string_view categoryFilter,
                                             std::u16string_view searchText, FavoriteSort sort);

// The "種類" column: "読めないファイル", "全文", "正＋負", "正のみ" or "負のみ".
std::u16string_view favoriteKindLabel(const Favorite& entry);
// Where the list's type-ahead goes (LVN_ODFINDITEM): the first visible row
// from `start` on, then round from the top, whose "種類" label begins with
// `text` (equals it when `wholeLabel`), A to Z compared without case; none
// when no row matches. A start beyond the rows begins at the top.
std::optional<std::size_t> findRowByKind(const std::vector<Favorite>& entries, const std::vector<std::size_t>& rows,
                                         std::size_t start, std::u16string_view text, bool wholeLabel);
// The "先頭部分" column: the first 100 units of the text shown, line feeds as spaces.
std::u16string favoritePreview(const Favorite& entry);

// "お気に入り（N）", N counting every entry that is not an old template.
std::u16string favoritesTabCaption(const std::vector<Favorite>& entries);

}  // namespace viewer
