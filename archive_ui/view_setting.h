// Which view of the results the archive window shows, kept in the index file
// with the folders (table window_setting, key "view"). Portable.
#pragma once

#include <string>

#include "archive/archive_db.h"

namespace viewer {

enum class ResultsView { Grid, List };

inline constexpr char kViewSettingKey[] = "view";

// The view kept in the index; the grid when none is kept, the value is not
// one of ours or the index has no such table.
ResultsView keptResultsView(ArchiveDb& archive);

// Keeps the view in the index at `indexPath`. False when it could not be
// written now (no index yet, or another writer holds it past a short wait):
// the caller tries again later.
bool keepResultsView(const std::string& indexPath, ResultsView view);

}  // namespace viewer
