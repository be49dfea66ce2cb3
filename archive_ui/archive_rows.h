// What the archive window shows of its results and its work: the texts of
// one result row and of the status line. Portable, so they are tested natively.
#pragma once

#include <cstddef>
#include <string>

#include "archive/search_fields.h"

namespace viewer {

// The prompt column holds at most this many UTF-16 units.
inline constexpr std::size_t kPromptColumnUnits = 100;

struct ResultRowTexts {
    std::u16string fileName;
    std::u16string generator;
    std::u16string prompt;  // the first kPromptColumnUnits units, line feeds as spaces
};

ResultRowTexts resultRowTexts(const SearchFields& fields);

// "12,345 / 40,000 件を読み込み中…"
std::u16string indexingStatus(std::size_t done, std::size_t total);
// "1,234 件"
std::u16string resultCountStatus(std::size_t count);

}  // namespace viewer
