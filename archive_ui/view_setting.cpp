#include "archive_ui/view_setting.h"

#include <stdexcept>

namespace viewer {

namespace {

constexpr char kGridValue[] = "grid";
constexpr char kListValue[] = "list";

// The window must not wait on an indexer's transaction: a choice that cannot
// be written at once is written at the next chance.
constexpr int kKeepBusyTimeoutMs = 200;

}  // namespace

ResultsView keptResultsView(ArchiveDb& archive) {
    try {
        Statement read(archive.db.get(), "SELECT value FROM window_setting WHERE key = ?1");
        read.bindText(1, kViewSettingKey);
        if (read.step() && read.blob(0) == kListValue) return ResultsView::List;
    } catch (const std::runtime_error&) {
        // An index of an older layout keeps no choices.
    }
    return ResultsView::Grid;
}

bool keepResultsView(const std::string& indexPath, ResultsView view) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(indexPath.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const SqliteDb db(raw);
    if (rc != SQLITE_OK) return false;
    sqlite3_busy_timeout(db.get(), kKeepBusyTimeoutMs);
    try {
        Statement write(db.get(), "INSERT OR REPLACE INTO window_setting(key, value) VALUES(?1, ?2)");
        write.bindText(1, kViewSettingKey).bindText(2, view == ResultsView::List ? kListValue : kGridValue).run();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace viewer
