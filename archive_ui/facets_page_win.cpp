/*
 * Runs the tabbed side pane: a list of facet counts for the current query, and an export of the
 * search hits to a file. Two background threads do the slow work and hand their results to the
 * window as posted messages that carry an owning pointer. refreshFacets puts a job in a one-place
 * slot guarded by a mutex, and takeFacets accepts the answer only if its generation is still the
 * newest. startExport allows one export at a time, which takeExportOutcome ends. stopFacetsPage
 * has to run on the window's thread while the window still exists, because it joins both threads
 * and then frees results left in the message queue.
 */
#include "archive_ui/facets_page_win.h"

#include <commctrl.h>

#include <stdexcept>

#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/export_rows.h"
#include "archive/facets.h"
#include "archive/image_values.h"
#include "archive/indexer.h"
#include "archive/query.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "core/ascii_case.h"
#include "core/child_window.h"
#include "core/dpi.h"
#include "core/text.h"
#include "core/ui_hooks.h"
#include "core/unique_handle.h"
#include "core/win_text.h"
#include "core/window_messages.h"

namespace viewer {

// What the facets thread hands back.
struct FacetsReady {
    // Copied from the job, so that takeFacets can tell an outdated answer from the current one.
    std::uint64_t generation = 0;
    std::vector<FacetRow> rows;
};

// What the export thread hands back when it ends.
struct ExportOutcome {
    // Counts the rows produced, which can be fewer than the hits when an entry cannot be fetched.
    std::size_t rows = 0;
    std::string error;  // UTF-8; empty when the file was written
    bool stopped = false;
};

namespace {

// Layout in DIP.
constexpr int kTabHeight = 26;
constexpr int kGap = 6;
constexpr int kButtonHeight = 30;
constexpr int kCountColumnWidth = 64;
constexpr int kScrollBarRoom = 22;

// Rows written between two progress messages: often enough for the bar to
// move, rarely enough that the messages cost nothing beside the rows.
constexpr std::size_t kExportProgressRows = 500;
// Bytes gathered before each WriteFile.
constexpr std::size_t kExportChunkBytes = 256 * 1024;

// showChosenSidePage shows one of these two sets and hides the other. The tab strip is in neither,
// so it stays visible.
constexpr int kFolderPageIds[] = {kIdArchiveFolders, kIdArchiveAddFolder, kIdArchiveRemoveFolder, kIdArchiveUpdate};
constexpr int kFacetsPageIds[] = {kIdArchiveFacets, kIdArchiveExport};

constexpr char kCannotWriteMessage[] = "書き出すファイルを書けません。場所とアクセス権を確認してください。";

HWND item(const FacetsPage& page, int id) { return GetDlgItem(page.window, id); }

// Index 1 is the second label inserted by addPageTabs; the two must keep the same order.
bool facetsShown(const FacetsPage& page) { return TabCtrl_GetCurSel(item(page, kIdArchivePages)) == 1; }

void addFacetColumns(HWND list) {
    // A value cut short by the narrow column shows whole under the pointer.
    ListView_SetExtendedListViewStyle(list, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    LVCOLUMNW value{};
    value.mask = LVCF_TEXT | LVCF_WIDTH;
    value.pszText = const_cast<wchar_t*>(L"値");
    // The widths set here are unscaled starting values; layoutSidePages sets both columns again
    // for the current dpi.
    value.cx = 150;
    ListView_InsertColumn(list, 0, &value);
    LVCOLUMNW count{};
    count.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    count.fmt = LVCFMT_RIGHT;
    count.pszText = const_cast<wchar_t*>(L"件数");
    count.cx = kCountColumnWidth;
    ListView_InsertColumn(list, 1, &count);
}

void addPageTabs(HWND tabs) {
    for (const wchar_t* label : {L"フォルダー", L"集計"}) {
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = const_cast<wchar_t*>(label);
        TabCtrl_InsertItem(tabs, TabCtrl_GetItemCount(tabs), &tab);
    }
}

const ControlDef kPageControls[] = {
    {kIdArchivePages, WC_TABCONTROLW, L"", WS_TABSTOP | WS_CLIPSIBLINGS, 0, addPageTabs},
    {kIdArchiveFacets, WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
     WS_EX_CLIENTEDGE, addFacetColumns},
    {kIdArchiveExport, L"BUTTON", L"書き出し…", WS_TABSTOP},
};

// List item i shows page.rows[i], headings included. facetTermAt relies on this to turn a clicked
// index back into a row, so rows must not be skipped or sorted here.
void fillList(FacetsPage& page) {
    HWND list = item(page, kIdArchiveFacets);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
        const FacetRow& row = page.rows[i];
        // A heading stands out by its brackets; it carries no count.
        const std::u16string text = row.heading ? u"【" + row.text + u"】" : u"  " + row.text;
        LVITEMW entry{};
        entry.mask = LVIF_TEXT;
        entry.iItem = static_cast<int>(i);
        entry.pszText = const_cast<wchar_t*>(wide(text));
        ListView_InsertItem(list, &entry);
        if (!row.heading) {
            const std::u16string count = toWide(std::string_view(groupedNumber(static_cast<std::size_t>(row.count))));
            ListView_SetItemText(list, static_cast<int>(i), 1, const_cast<wchar_t*>(wide(count)));
        }
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not repaint what changed meanwhile, so the whole list is
    // invalidated.
    InvalidateRect(list, nullptr, TRUE);
}

// ---- the facets thread ----

std::vector<FacetRow> facetsFor(std::optional<ArchiveDb>& db, const std::string& indexPath, const std::u16string& text) {
    // The database is opened by the first job and kept for later ones. When the archive is
    // missing, db stays empty and the next job tries again.
    if (!db) {
        try {
            db = openArchiveForSearch(indexPath);
        } catch (const ArchiveMissing&) {
            return {};
        }
    }
    const Query query = parseQuery(text);
    const std::vector<std::int64_t> ids = matchingImageIds(*db, query);
    return facetRows(facetsOf(*db, query.allOf.empty() ? nullptr : &ids, std::nullopt));
}

// Serves one job at a time until quit is set. The worker is held by reference and must outlive the
// thread.
void runFacetsThread(FacetsWorker& worker, HWND window, std::string indexPath) {
    std::optional<ArchiveDb> db;
    for (;;) {
        FacetsJob job;
        {
            std::unique_lock lock(worker.mutex);
            // The condition is checked before sleeping, so a job queued or a quit set before this
            // point is not missed, and a spurious wake-up goes back to waiting.
            worker.wake.wait(lock, [&] { return worker.quit || worker.next; });
            // Quit is looked at before the job, so a job still waiting at shutdown is dropped.
            if (worker.quit) return;
            // The job is moved out and the lock released before counting starts, so refreshFacets
            // never waits for a running query.
            job = std::move(*worker.next);
            worker.next.reset();
        }
        auto ready = std::make_unique<FacetsReady>();
        ready->generation = job.generation;
        // A failure still posts a result, with no rows, so the list is emptied instead of keeping
        // the counts of an earlier query.
        try {
            ready->rows = facetsFor(db, indexPath, job.query);
        } catch (const std::exception&) {
            // A query that does not parse, or an index another writer holds:
            // the search beside it says so; the page shows nothing.
            db.reset();
        }
        // Ownership passes to the message only when posting succeeds; otherwise the unique_ptr
        // frees the result here.
        if (PostMessageW(window, WMU_FACETS_READY, 0, reinterpret_cast<LPARAM>(ready.get()))) ready.release();
    }
}

// ---- the export thread ----

void writeAll(HANDLE file, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // WriteFile takes a 32-bit length, so large data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes pieces of 1, 1 and 0.5 if each is written in full.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
        DWORD written = 0;
        // Zero bytes written counts as a failure, since the loop would otherwise never advance.
        if (!WriteFile(file, bytes.data() + at, piece, &written, nullptr) || written == 0) throw std::runtime_error(kCannotWriteMessage);
        at += written;
    }
}

// Written beside the chosen name and moved over it at the end, so that a
// failed or stopped export never leaves half a file under that name.
void runExport(HWND window, std::string indexPath, std::u16string query, std::u16string path, const std::atomic<bool>& stop) {
    auto outcome = std::make_unique<ExportOutcome>();
    const std::u16string temporary = path + u".part";
    bool written = false;
    try {
        ArchiveDb db = openArchiveForSearch(indexPath);
        const std::vector<SearchHit> hits = searchArchive(db, parseQuery(query), SearchPage{}).hits;
        // The length is tested first because path.size() - 6 would wrap around for a shorter path.
        // Every ending other than .jsonl, in any ASCII case, gives CSV.
        const bool json = path.size() >= 6 && equalsIgnoringAsciiCase(std::u16string_view(path).substr(path.size() - 6), u".jsonl");
        // CREATE_ALWAYS overwrites a .part file left from earlier, and the share mode of 0 keeps
        // others from opening it during the export.
        UniqueHandle file(CreateFileW(wide(temporary), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) throw std::runtime_error(kCannotWriteMessage);
        // From here the temporary file exists and is deleted at the end, unless the move below
        // succeeds and clears this flag.
        written = true;
        // Excel and its kin read a CSV file without the mark in the ANSI code page.
        std::string chunk = json ? std::string() : std::string(kUtf8Bom) + csvHeader();
        for (std::size_t i = 0; i < hits.size(); ++i) {
            if (stop.load()) {
                outcome->stopped = true;
                break;
            }
            StoredEntry entry;
            // An entry that is not found is passed over without a row and without being counted.
            if (storedEntry(db, hits[i].id, entry) == EntryFetch::Found) {
                const std::string source = entry.image.meta ? novelAiSourceOf(entry.image.meta->texts) : std::string();
                const ExportRow row = exportRowOf(entry.fields, toUtf8(fromWtf8(hits[i].path)), source, hits[i].mtime);
                chunk += json ? jsonExportLine(row) : csvLine(row);
                ++outcome->rows;
            }
            // Tested after a whole line is added, so a chunk can exceed the limit by part of a
            // line but never splits one between chunks.
            if (chunk.size() >= kExportChunkBytes) {
                writeAll(file.get(), chunk);
                chunk.clear();
            }
            // Counts hits gone through, including those passed over: 1,200 hits report at 500 and
            // 1,000, and the end is told by WMU_EXPORT_DONE. The message holds plain numbers, so
            // there is nothing to free if it is lost.
            if ((i + 1) % kExportProgressRows == 0) PostMessageW(window, WMU_EXPORT_PROGRESS, i + 1, static_cast<LPARAM>(hits.size()));
        }
        // The order matters: the last partial chunk is written, the data flushed, and the handle
        // closed before the move, because a file open without sharing cannot be renamed.
        if (!outcome->stopped) {
            writeAll(file.get(), chunk);
            if (!FlushFileBuffers(file.get())) throw std::runtime_error(kCannotWriteMessage);
            file.reset();
            if (!MoveFileExW(wide(temporary), wide(path), MOVEFILE_REPLACE_EXISTING)) throw std::runtime_error(kCannotWriteMessage);
            written = false;
        }
    } catch (const std::exception& e) {
        outcome->error = e.what();
    }
    // The file handle belongs to the try block, so it is closed by now on a stop or an exception
    // too, and the delete is not blocked by it.
    if (written) DeleteFileW(wide(temporary));
    // As with the facets, the message owns the outcome only once it has been posted.
    if (PostMessageW(window, WMU_EXPORT_DONE, 0, reinterpret_cast<LPARAM>(outcome.get()))) outcome.release();
}

// The button mirrors page.exporting, so this has to follow each change of that flag.
void setButton(FacetsPage& page) { EnableWindow(item(page, kIdArchiveExport), !page.exporting); }

}  // namespace

void createFacetsPage(FacetsPage& page, HWND window, const std::string& indexPath, HFONT font) {
    // Set before anything else, since item() finds the controls through it.
    page.window = window;
    page.indexPath = indexPath;
    for (const ControlDef& def : kPageControls) createChildControl(window, def, font);
    // The thread keeps a reference into page, so page must stay at the same address until
    // stopFacetsPage has joined it.
    page.facets.thread = std::thread(runFacetsThread, std::ref(page.facets), window, indexPath);
    showChosenSidePage(page);
}

void setFacetsPageFont(FacetsPage& page, HFONT font) {
    for (const ControlDef& def : kPageControls) SendMessageW(item(page, def.id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Takes and returns DIP; scaling happens only at the calls to Windows. The returned value is the y
// just below the tab strip, where the content of a page begins. With top 10 and height 400 that is
// 10 + 26 + 6 = 42, the button starts at 380, and the list gets 380 - 6 - 42 = 332.
int layoutSidePages(FacetsPage& page, int dpi, int left, int top, int width, int height) {
    // Sizes are raised to at least 1 before scaling, so a very small pane does not produce
    // negative ones.
    auto place = [&](int id, int x, int y, int w, int h) {
        MoveWindow(item(page, id), scaled(x, dpi), scaled(y, dpi), scaled(std::max(w, 1), dpi), scaled(std::max(h, 1), dpi), TRUE);
    };
    place(kIdArchivePages, left, top, width, kTabHeight);
    const int pageTop = top + kTabHeight + kGap;
    const int buttonTop = top + height - kButtonHeight;
    place(kIdArchiveFacets, left, pageTop, width, buttonTop - kGap - pageTop);
    place(kIdArchiveExport, left, buttonTop, width, kButtonHeight);
    HWND list = item(page, kIdArchiveFacets);
    // The value column takes what the count column and the scroll bar leave: a width of 240 gives
    // 240 - 64 - 22 = 154, and it never drops below 60.
    ListView_SetColumnWidth(list, 0, scaled(std::max(60, width - kCountColumnWidth - kScrollBarRoom), dpi));
    ListView_SetColumnWidth(list, 1, scaled(kCountColumnWidth, dpi));
    return pageTop;
}

void showChosenSidePage(FacetsPage& page) {
    const bool facets = facetsShown(page);
    for (const int id : kFolderPageIds) ShowWindow(item(page, id), facets ? SW_HIDE : SW_SHOW);
    for (const int id : kFacetsPageIds) ShowWindow(item(page, id), facets ? SW_SHOW : SW_HIDE);
}

void refreshFacets(FacetsPage& page, const std::u16string& query) {
    {
        const std::lock_guard lock(page.facets.mutex);
        // Replaces a job the thread has not taken yet, so quick successive searches leave only the
        // latest waiting. A job already running is not interrupted; its result fails the
        // generation check in takeFacets.
        page.facets.next = FacetsJob{++page.generation, query};
    }
    page.facets.wake.notify_one();
}

void takeFacets(FacetsPage& page, LPARAM lParam) {
    // Ownership is taken before the generation check, so an outdated result is freed as well.
    const std::unique_ptr<FacetsReady> ready(reinterpret_cast<FacetsReady*>(lParam));
    if (ready->generation != page.generation) return;  // a newer search is being counted
    page.rows = std::move(ready->rows);
    fillList(page);
}

std::optional<std::u16string> facetTermAt(const FacetsPage& page, int index) {
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= page.rows.size()) return std::nullopt;
    const FacetRow& row = page.rows[static_cast<std::size_t>(index)];
    if (row.heading) return std::nullopt;
    return row.term;
}

void startExport(FacetsPage& page, const std::u16string& query) {
    if (page.exporting) return;
    const std::u16string path = chooseFile(page.window, FileDialogKind::Export, u"検索結果.csv");
    if (path.empty()) return;
    // An export that has ended still leaves its thread joinable, and assigning a new std::thread
    // over a joinable one terminates the program. With page.exporting false, the old thread has
    // already posted its outcome, so the wait is short.
    if (page.exporter.joinable()) page.exporter.join();
    // Cleared before the thread starts, which reads the flag by reference for as long as it runs.
    page.stopExport = false;
    page.exporting = true;
    setButton(page);
    page.exporter = std::thread(runExport, page.window, page.indexPath, query, path, std::cref(page.stopExport));
}

std::u16string takeExportProgress(WPARAM done, LPARAM total) {
    return exportProgressStatus(static_cast<std::size_t>(done), static_cast<std::size_t>(total));
}

std::u16string takeExportOutcome(FacetsPage& page, LPARAM lParam) {
    const std::unique_ptr<ExportOutcome> outcome(reinterpret_cast<ExportOutcome*>(lParam));
    // Cleared here on receipt of the outcome, not by the thread, so only then can another export
    // start.
    page.exporting = false;
    setButton(page);
    if (!outcome->error.empty()) return toWide(std::string_view(outcome->error));
    return exportDoneStatus(outcome->rows);
}

// Both threads are joined before the queue is emptied: after that neither can post again, so no
// result slips in behind the loops below.
void stopFacetsPage(FacetsPage& page) {
    {
        const std::lock_guard lock(page.facets.mutex);
        page.facets.quit = true;
    }
    page.facets.wake.notify_one();
    if (page.facets.thread.joinable()) page.facets.thread.join();
    // The export looks at this flag once per hit, so the join waits for the current entry, or for
    // the search or final write if one of those is under way.
    page.stopExport = true;
    if (page.exporter.joinable()) page.exporter.join();
    // Posted results nobody will take any more.
    MSG message;
    while (PeekMessageW(&message, page.window, WMU_FACETS_READY, WMU_FACETS_READY, PM_REMOVE)) {
        // The temporary unique_ptr frees the result at once. Progress messages are not collected,
        // as they carry no pointer.
        std::unique_ptr<FacetsReady>(reinterpret_cast<FacetsReady*>(message.lParam));
    }
    while (PeekMessageW(&message, page.window, WMU_EXPORT_DONE, WMU_EXPORT_DONE, PM_REMOVE)) {
        std::unique_ptr<ExportOutcome>(reinterpret_cast<ExportOutcome*>(message.lParam));
    }
}

}  // namespace viewer
