// What the archive window shows of its results and its work: the texts of
// one result row and of the status line. Portable, so they are tested natively.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/search_fields.h"

namespace viewer {

// The prompt column holds at most this many UTF-16 units.
inline constexpr std::size_t kPromptColumnUnits = 100;

struct ResultRowTexts {
    std::u16string fileName;
    std::u16string folder;     // the path's folder: two results of one name are told apart by it
    std::u16string generator;  // "（生成情報なし）", or "読めません" for an image that could not be read
    std::u16string prompt;     // the first kPromptColumnUnits units, line feeds as spaces
};

ResultRowTexts resultRowTexts(const SearchFields& fields, bool unreadable = false);

// The end of `text` that fits `width` after a leading "…" (the whole text
// when it fits): a folder's last names are what tell it apart.
std::u16string fitFromStart(std::u16string_view text, int width, const std::function<int(std::u16string_view)>& measure);
// Its start and its end around a "…" in the middle.
std::u16string fitInMiddle(std::u16string_view text, int width, const std::function<int(std::u16string_view)>& measure);

// The result columns' widths for a list `listWidth` wide (less `reserved`
// for the scroll bar): the prompt column takes what the others leave, and
// never less than half; when it needs more, the others but the last (the
// time, whose text is always whole) shrink in proportion to their natural widths.
std::vector<int> resultColumnWidths(int listWidth, int reserved, std::span<const int> natural, std::size_t promptColumn);

// "12,345 / 40,000 件を読み込み中…"
std::u16string indexingStatus(std::size_t done, std::size_t total);
// "N / M 件を索引から外しています…"
std::u16string removalStatus(std::size_t done, std::size_t total);
// "1,234 件"
std::u16string resultCountStatus(std::size_t count);

}  // namespace viewer
