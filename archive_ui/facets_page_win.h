// The archive window's second side page, "集計": the facets of the current
// results as headed lists (a click on a value adds its term to the query),
// and "書き出し…", which writes the results as CSV or JSON Lines. Both run on
// threads of their own with connections of their own, so typing never waits.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive_ui/facet_rows.h"

namespace viewer {

// Work handed to the facets thread; the newest replaces any not yet begun.
struct FacetsJob {
    std::uint64_t generation = 0;
    std::u16string query;
};

struct FacetsWorker {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<FacetsJob> next;
    bool quit = false;
    std::thread thread;
};

struct FacetsPage {
    HWND window = nullptr;
    std::string indexPath;
    std::vector<FacetRow> rows;
    std::uint64_t generation = 0;  // of the newest job asked for
    FacetsWorker facets;
    std::thread exporter;
    std::atomic<bool> stopExport{false};
    bool exporting = false;
};

void createFacetsPage(FacetsPage& page, HWND window, const std::string& indexPath, HFONT font);
void setFacetsPageFont(FacetsPage& page, HFONT font);
// Places the page switch at the side's top and the page shown below it;
// gives the top (DIP) of the folder page's controls.
int layoutSidePages(FacetsPage& page, int dpi, int left, int top, int width, int height);
// Shows the page the switch names and hides the other (TCN_SELCHANGE).
void showChosenSidePage(FacetsPage& page);

// After each search: the facets of the query's results are counted anew.
void refreshFacets(FacetsPage& page, const std::u16string& query);
// WMU_FACETS_READY
void takeFacets(FacetsPage& page, LPARAM lParam);
// The term of the value at `index` of the facets list, nothing for a heading.
std::optional<std::u16string> facetTermAt(const FacetsPage& page, int index);

// "書き出し…": asks for the file, then writes the query's results on the export thread.
void startExport(FacetsPage& page, const std::u16string& query);
// WMU_EXPORT_PROGRESS, WMU_EXPORT_DONE: the status texts to show.
std::u16string takeExportProgress(WPARAM done, LPARAM total);
std::u16string takeExportOutcome(FacetsPage& page, LPARAM lParam);

// Ends both threads (WM_DESTROY); what an export wrote so far is removed.
void stopFacetsPage(FacetsPage& page);

}  // namespace viewer
