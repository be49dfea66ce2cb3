// Search results as a table for spreadsheets and scripts: one row per image
// with the settings the facets read, written as CSV (RFC 4180) or JSON Lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/search_fields.h"

namespace viewer {

inline constexpr std::array<std::string_view, 11> kExportColumns = {
    "path", "modified", "generator", "model", "sampler", "steps", "cfg", "seed", "size", "prompt", "negative"};

// UTF-8 cells in the order of kExportColumns.
using ExportRow = std::array<std::string, kExportColumns.size()>;

// `path` is the path as the user reads it (UTF-8); several values of one kind
// are joined with "; ".
ExportRow exportRowOf(const SearchFields& fields, std::string_view path, std::string_view novelAiSource, std::int64_t mtimeNanoseconds);

// A UTF-8 byte order mark, which spreadsheet programs on Windows need to read
// a CSV file as UTF-8 at all.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One cell: a text starting with "=", "+", "-", "@", a tab or a carriage
// return is prefixed with "'" (a spreadsheet would run it as a formula) unless
// it is a plain decimal number; quoted when it holds a quote, a comma or a
// line break.
std::string csvCell(std::string_view text);
// The header row or one row, each ended with CR LF.
std::string csvHeader();
std::string csvLine(const ExportRow& row);
// One JSON object per row with the columns as members, ended with "\n".
std::string jsonExportLine(const ExportRow& row);

}  // namespace viewer
