#include "archive_ui/archive_window.h"

#include <commctrl.h>
#include <chrono>
#include <objbase.h>
#include <shobjidl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/indexer.h"
#include "archive/query.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_rows.h"
#include "archive_ui/beside_placement.h"
#include "archive_ui/folder_tips_win.h"
#include "archive_ui/kept_place.h"
#include "archive_ui/list_selection_win.h"
#include "archive_ui/search_worker.h"
#include "archive_ui/thumbnail_grid.h"
#include "archive_ui/thumbnail_grid_state.h"
#include "archive_ui/view_setting.h"
#include "archive_ui/facets_page_win.h"
#include "core/child_window.h"
#include "core/com_apartment.h"
#include "core/dpi.h"
#include "core/text.h"
#include "core/ui_font.h"
#include "core/win_text.h"
#include "core/window_class.h"
#include "core/window_state.h"
#include "core/window_messages.h"

namespace viewer {

// What the indexing thread hands back when it ends.
struct IndexOutcome {
    WriteCounts counts;
    std::string error;                 // UTF-8; empty when the work was done
    std::vector<std::string> notices;  // a damaged index moved aside, a folder that could not be listed
    bool stopped = false;
};

namespace {

// Layout in DIP.
constexpr int kMargin = 10;
constexpr int kGap = 8;
constexpr int kQueryHeight = 26;
constexpr int kViewButtonWidth = 96;
constexpr int kViewButtonHeight = 26;
constexpr int kSideWidth = 240;
constexpr int kButtonHeight = 30;
constexpr int kProgressHeight = 14;
constexpr int kStatusHeight = 22;
constexpr int kFirstWidth = 1100;
constexpr int kFirstHeight = 640;
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 420;

struct Column {
    const wchar_t* title;
    int width;  // DIP
};
// Natural widths: at the first size the prompt column takes half the list
// and the others share the rest in these proportions.
constexpr Column kColumns[] = {{L"ファイル名", 130}, {L"フォルダー", 200}, {L"生成元", 120}, {L"プロンプト", 160}, {L"更新日時", 110}};
constexpr int kFolderColumn = 1;
constexpr int kPromptColumn = 3;  // its width above is the least it gets
// The list view's own padding of a cell's text, left and right, in DIP.
constexpr int kCellPadding = 12;
constexpr int kScrollBarRoom = 22;
// A list box row's text starts this far in and needs as much at its end, in DIP.
constexpr int kListTextPadding = 6;

// "検索中…" appears only for a search that takes longer than this: most are
// answered before it would be read.
constexpr UINT kSearchingDelayMs = 200;
constexpr UINT_PTR kSearchingTimer = 1;
constexpr char16_t kSearchingText[] = u"検索中…";

constexpr wchar_t kNoIndexYet[] = L"索引はまだありません。「フォルダーを追加…」で画像のフォルダーを加えてください。";
constexpr wchar_t kFileGone[] = L"ファイルが見つかりません: ";

// Update and Add both run indexArchive, Add with one path and Update with none. Remove runs
// forgetFolder, which is not given the stop flag.
enum class JobKind { Update, Add, Remove };

struct ArchiveWindowState {
    HWND window = nullptr;
    ArchiveWindowSetup setup;
    int dpi = kBaseDpi;
    UniqueFont font;
    std::optional<ArchiveDb> reader;  // the row texts' connection, opened once the index exists
    std::unique_ptr<SearchWorker> searcher;  // the searches' thread and connection
    std::uint64_t searchGeneration = 0;      // of the newest query asked for
    std::u16string shownQuery;               // the text whose results are shown
    std::u16string searchedQuery;            // the text asked for last
    std::u16string countText;                // "12,345 件", "検索中…", an error; empty while unknown
    bool totalKnown = false;
    bool pageShown = false;       // the newest query's first rows are in the list
    bool allShown = false;        // and every one of its rows
    std::u16string notice;        // what the last update did or the grid said, kept until another query
    std::vector<SearchHit> hits;
    // Where the user was when a refresh of the shown query began, until it is
    // found in the rows delivered, the last rows come or the user moves.
    std::optional<KeptPlace> keptPlace;
    bool placing = false;  // the selection changes are the window's own
    std::unordered_map<std::int64_t, ResultRowTexts> rows;  // the rows drawn so far
    std::vector<std::string> folders;
    std::thread worker;
    std::atomic<bool> stop{false};
    // The index is of an older layout: searched once "更新" has brought it up to date.
    bool outdated = false;
    bool indexing = false;
    std::u16string cell;  // the text handed to the list view last; it reads it after the notification
    std::unique_ptr<ThumbnailGrid> grid;
    ResultsView view = ResultsView::Grid;
    bool viewUnsaved = false;  // chosen while the index could not be written
    FacetsPage facets;    // the side's "集計" page
    ItemTips folderTips;  // the whole path of a folder row cut in its middle
};

HWND gArchiveWindow = nullptr;
std::function<void()> gSearchHook;

void keepView(ArchiveWindowState& state);
void fitFolderRows(const ArchiveWindowState& state);

HWND item(const ArchiveWindowState& state, int id) { return GetDlgItem(state.window, id); }

void setStatus(ArchiveWindowState& state, const std::u16string& text) {
    SetWindowTextW(item(state, kIdArchiveStatus), wide(text));
}

ArchiveWindowState* stateOf(HWND window) { return windowState<ArchiveWindowState>(window); }

// ---- layout ----

// A control that moved is drawn again after the window's background, which
// is drawn over it (the window does not clip its children); one that kept
// its place is left alone.
// Where a control of `state.window` goes (DIP in, pixels out), or nothing
// when it is there already.
std::optional<RECT> movedTo(const ArchiveWindowState& state, HWND control, int x, int y, int w, int h) {
    const int d = state.dpi;
    const RECT want{scaled(x, d), scaled(y, d), scaled(x, d) + scaled(std::max(w, 1), d), scaled(y, d) + scaled(std::max(h, 1), d)};
    RECT have{};
    GetWindowRect(control, &have);
    MapWindowPoints(nullptr, state.window, reinterpret_cast<POINT*>(&have), 2);
    if (EqualRect(&have, &want)) return std::nullopt;
    return want;
}

void place(const ArchiveWindowState& state, int id, int x, int y, int w, int h) {
    HWND control = item(state, id);
    if (!control) return;
    const std::optional<RECT> want = movedTo(state, control, x, y, w, h);
    if (!want) return;
    SetWindowPos(control, nullptr, want->left, want->top, want->right - want->left, want->bottom - want->top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(control, nullptr, TRUE);
}

// The window's parts in DIP, from its client area.
struct WindowParts {
    int width = 0;
    int viewTop = 0;
    int bodyTop = 0;
    int bodyHeight = 0;
    int sideLeft = 0;
    int progressTop = 0;
    int statusTop = 0;
};

WindowParts windowParts(const ArchiveWindowState& state) {
    RECT client{};
    GetClientRect(state.window, &client);
    WindowParts parts;
    parts.width = unscaled(client.right, state.dpi);
    const int h = unscaled(client.bottom, state.dpi);
    parts.viewTop = kMargin + kQueryHeight + kGap;
    parts.bodyTop = parts.viewTop + kViewButtonHeight + 4;
    parts.statusTop = h - kMargin - kStatusHeight;
    parts.progressTop = parts.statusTop - 4 - kProgressHeight;
    parts.bodyHeight = parts.progressTop - kGap - parts.bodyTop;
    parts.sideLeft = parts.width - kMargin - kSideWidth;
    return parts;
}

// The grid, when it is the view shown: a hidden grid is placed when it is
// shown, since each placing lays its cells out again, one by one under Wine.
void placeGridView(ArchiveWindowState& state) {
    if (!state.grid || state.view != ResultsView::Grid) return;
    const WindowParts parts = windowParts(state);
    HWND grid = gridWindow(*state.grid);
    if (const std::optional<RECT> want = movedTo(state, grid, kMargin, parts.bodyTop, parts.sideLeft - kGap - kMargin, parts.bodyHeight)) {
        placeGrid(*state.grid, *want);
    }
}

void layout(ArchiveWindowState& state) {
    const WindowParts parts = windowParts(state);
    const int w = parts.width;
    const int viewTop = parts.viewTop;
    const int bodyTop = parts.bodyTop;
    const int statusTop = parts.statusTop;
    const int progressTop = parts.progressTop;
    const int bodyHeight = parts.bodyHeight;
    const int sideLeft = parts.sideLeft;
    place(state, kIdArchiveQuery, kMargin, kMargin, w - 2 * kMargin, kQueryHeight);
    place(state, kIdArchiveThumbnailView, kMargin, viewTop, kViewButtonWidth, kViewButtonHeight);
    place(state, kIdArchiveListView, kMargin + kViewButtonWidth, viewTop, kViewButtonWidth, kViewButtonHeight);
    place(state, kIdArchiveResults, kMargin, bodyTop, sideLeft - kGap - kMargin, bodyHeight);
    placeGridView(state);
    const int buttonsHeight = 3 * kButtonHeight + 2 * 4;
    const int folderTop = layoutSidePages(state.facets, state.dpi, sideLeft, bodyTop, kSideWidth, bodyHeight);
    place(state, kIdArchiveFolders, sideLeft, folderTop, kSideWidth, bodyTop + bodyHeight - kGap - buttonsHeight - folderTop);
    int y = bodyTop + bodyHeight - buttonsHeight;
    for (int id : {kIdArchiveAddFolder, kIdArchiveRemoveFolder, kIdArchiveUpdate}) {
        place(state, id, sideLeft, y, kSideWidth, kButtonHeight);
        y += kButtonHeight + 4;
    }
    place(state, kIdArchiveProgress, kMargin, progressTop, w - 2 * kMargin, kProgressHeight);
    place(state, kIdArchiveStatus, kMargin, statusTop, w - 2 * kMargin, kStatusHeight);
    // The prompt column takes what the others leave of the list's width, and at least half.
    HWND list = item(state, kIdArchiveResults);
    const int listWidth = sideLeft - kGap - kMargin;
    std::vector<int> natural;
    for (const Column& column : kColumns) natural.push_back(column.width);
    const std::vector<int> widths = resultColumnWidths(listWidth, kScrollBarRoom, natural, kPromptColumn);
    // Each new width makes Wine's list view draw its rows again at once: the
    // widths that change are set with its drawing off and drawn once. Only a
    // list shown: turning the drawing on makes a hidden window visible on Windows.
    const bool shown = IsWindowVisible(list);
    bool drawingOff = false;
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
        const int width = scaled(widths[static_cast<std::size_t>(c)], state.dpi);
        if (ListView_GetColumnWidth(list, c) == width) continue;
        if (shown && !drawingOff) {
            SendMessageW(list, WM_SETREDRAW, FALSE, 0);
            drawingOff = true;
        }
        ListView_SetColumnWidth(list, c, width);
    }
    if (drawingOff) {
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    }
    state.rows.clear();  // the folder texts were fitted to the old widths
    fitFolderRows(state);
    InvalidateRect(state.window, nullptr, TRUE);
}

// ---- controls ----

void addColumns(HWND list) {
    ListView_SetExtendedListViewStyle(list, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(kColumns[c].title);
        // Not scaled for DPI: layout sets the real widths once all controls exist.
        column.cx = kColumns[c].width;
        ListView_InsertColumn(list, c, &column);
    }
}

void setCueBanner(HWND edit) {
    // TRUE keeps the hint visible while the empty box has the focus, which create gives it when
    // the window opens.
    SendMessageW(edit, EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(L"検索 (例: silver \"cat ears\" -lowres steps=28 prompt:猫耳)"));
}

const ControlDef kControls[] = {
    {kIdArchiveQuery, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, 0, setCueBanner},
    // Push-like check boxes, checked by showView: radio buttons of one group
    // would be one tab stop, and each view button is a tab stop of its own.
    {kIdArchiveThumbnailView, L"BUTTON", L"サムネイル", WS_TABSTOP | BS_CHECKBOX | BS_PUSHLIKE},
    {kIdArchiveListView, L"BUTTON", L"一覧", WS_TABSTOP | BS_CHECKBOX | BS_PUSHLIKE},
    {kIdArchiveResults, WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
     WS_EX_CLIENTEDGE, addColumns},
    {kIdArchiveFolders, L"LISTBOX", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE},
    {kIdArchiveAddFolder, L"BUTTON", L"フォルダーを追加…", WS_TABSTOP},
    {kIdArchiveRemoveFolder, L"BUTTON", L"フォルダーを外す", WS_TABSTOP},
    {kIdArchiveUpdate, L"BUTTON", L"更新", WS_TABSTOP},
    {kIdArchiveProgress, PROGRESS_CLASSW, L"", 0},
    {kIdArchiveStatus, L"STATIC", L"", SS_ENDELLIPSIS | SS_NOPREFIX},
};

void setButtons(ArchiveWindowState& state) {
    EnableWindow(item(state, kIdArchiveAddFolder), !state.indexing);
    EnableWindow(item(state, kIdArchiveUpdate), !state.indexing && (!state.folders.empty() || state.outdated));
    const bool chosen = SendMessageW(item(state, kIdArchiveFolders), LB_GETCURSEL, 0, 0) != LB_ERR;
    EnableWindow(item(state, kIdArchiveRemoveFolder), !state.indexing && chosen);
}

// ---- the index ----

// The search connection, opened once the index file exists.
ArchiveDb* reader(ArchiveWindowState& state) {
    if (!state.reader) {
        try {
            state.reader = openArchiveForSearch(state.setup.indexPath);
            state.outdated = false;
        } catch (const ArchiveMissing&) {
            return nullptr;
        } catch (const ArchiveOutdated& e) {
            // An index a previous version wrote: "更新" migrates it.
            state.outdated = true;
            state.notice = toWide(std::string(e.what()) + "。「更新」で新しい形式に移します。");
            return nullptr;
        } catch (const std::runtime_error& e) {
            // Not an index of ours, or one that cannot be read: said, never touched.
            state.notice = toWide(std::string(e.what()));
            return nullptr;
        }
    }
    return &*state.reader;
}

// The folders' rows, each cut in its middle to the list's width in its own
// font: folders under one parent differ at their ends, which a cut at the end
// would hide. The rows keep the order of state.folders and the selection.
void fitFolderRows(const ArchiveWindowState& state) {
    HWND list = item(state, kIdArchiveFolders);
    RECT client{};
    GetClientRect(list, &client);
    const int width = client.right - client.left - scaled(kListTextPadding, state.dpi);
    const LRESULT chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
    const HDC dc = GetDC(list);
    const HGDIOBJ old = dc ? SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0))) : nullptr;
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& folder : state.folders) {
        std::u16string text = fromWtf8(folder);
        if (dc && width > 0) {
            text = fitInMiddle(text, width, [dc](std::u16string_view t) {
                SIZE size{};
                GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(t.data()), static_cast<int>(t.size()), &size);
                return static_cast<int>(size.cx);
            });
        }
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(text)));
    }
    if (chosen != LB_ERR) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    if (dc) {
        SelectObject(dc, old);
        ReleaseDC(list, dc);
    }
}

void showFolders(ArchiveWindowState& state) {
    state.folders.clear();
    if (ArchiveDb* db = reader(state)) state.folders = indexedFolders(*db);
    SendMessageW(item(state, kIdArchiveFolders), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    fitFolderRows(state);
    setButtons(state);
}

// The count (or what the search said) and the selected result's path.
void showSearchStatus(ArchiveWindowState& state) {
    if (state.indexing) return;  // the status line shows the work
    if (!state.notice.empty()) {
        setStatus(state, state.notice);
        return;
    }
    std::u16string text = state.countText;
    // The grid's focused cell, or the list's selected row: whichever is shown.
    const int selected = state.view == ResultsView::Grid && state.grid
                             ? ListView_GetNextItem(gridWindow(*state.grid), -1, LVNI_FOCUSED)
                             : ListView_GetNextItem(item(state, kIdArchiveResults), -1, LVNI_SELECTED);
    if (selected >= 0 && static_cast<std::size_t>(selected) < state.hits.size()) {
        if (!text.empty()) text += u"　";
        text += fromWtf8(state.hits[static_cast<std::size_t>(selected)].path);
    }
    setStatus(state, text);
}

// The search runs on the window's search thread; its results come back as
// WMU_ARCHIVE_SEARCHED. A query that cannot be parsed says why and leaves
// the last results shown.
void search(ArchiveWindowState& state) {
    const std::u16string text = windowText(item(state, kIdArchiveQuery));
    Query query;
    try {
        query = parseQuery(text);
    } catch (const std::runtime_error& e) {
        state.countText = toWide(std::string_view(e.what()));
        if (!state.indexing) setStatus(state, state.countText);
        return;
    }
    if (!state.searcher) {
        const HWND window = state.window;
        state.searcher = std::make_unique<SearchWorker>(state.setup.indexPath, [window](SearchResult&& result) {
            auto owned = std::make_unique<SearchResult>(std::move(result));
            if (PostMessageW(window, WMU_ARCHIVE_SEARCHED, 0, reinterpret_cast<LPARAM>(owned.get()))) owned.release();
        });
        // Set before the first search is handed over, which the worker waits for.
        if (gSearchHook) state.searcher->beforeStep = [hook = gSearchHook](SearchResult::Kind) { hook(); };
    }
    state.searchGeneration = state.searcher->search(std::move(query));
    refreshFacets(state.facets, text);
    if (text != state.searchedQuery) state.notice.clear();
    state.searchedQuery = text;
    state.totalKnown = false;
    state.pageShown = false;
    state.allShown = false;
    state.countText.clear();  // the previous query's count is not this one's
    showSearchStatus(state);
    SetTimer(state.window, kSearchingTimer, kSearchingDelayMs, nullptr);
}

void showSearching(ArchiveWindowState& state) {
    KillTimer(state.window, kSearchingTimer);
    if (state.totalKnown) return;
    state.countText = kSearchingText;
    showSearchStatus(state);
}

// Where the user is in the view shown.
RowPlace shownPlace(const ArchiveWindowState& state) {
    if (state.view == ResultsView::Grid && state.grid) return gridPlace(*state.grid);
    HWND list = item(state, kIdArchiveResults);
    RowPlace place;
    place.focused = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (place.focused >= 0) place.selected = {place.focused};
    place.top = ListView_GetItemCount(list) > 0 ? ListView_GetTopIndex(list) : -1;
    return place;
}

// The list shows one selected row, the focused one, and scrolls by rows.
void placeList(HWND list, const RowPlace& place) {
    clearSelection(list);
    if (place.focused >= 0) ListView_SetItemState(list, place.focused, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (place.top >= 0) {
        RECT row{};
        ListView_GetItemRect(list, 0, &row, LVIR_BOUNDS);
        const int now = ListView_GetTopIndex(list);
        ListView_Scroll(list, 0, (place.top - now) * (row.bottom - row.top));
    } else {
        ListView_EnsureVisible(list, std::max(place.focused, 0), FALSE);
    }
}

// New rows for both views. Rows of the same query (its rest arriving, or an
// update's refresh) keep the focused and selected images and the first one
// shown by path, also when they come only with the rest of the rows;
// another query starts at its first row.
void showHits(ArchiveWindowState& state, std::vector<SearchHit> hits, bool allRows) {
    const bool sameQuery = state.shownQuery == state.searchedQuery;
    RowPlace place;
    if (sameQuery) {
        if (!state.keptPlace) state.keptPlace = keepPlace(shownPlace(state), state.hits);
        FoundPlace found = findPlace(*state.keptPlace, hits, allRows);
        if (found.settled) state.keptPlace.reset();
        place = std::move(found.place);
    } else {
        state.keptPlace.reset();
        place = firstPlace(hits.size());
    }
    state.hits = std::move(hits);
    state.rows.clear();
    state.shownQuery = state.searchedQuery;
    state.placing = true;
    HWND list = item(state, kIdArchiveResults);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_SetItemCountEx(list, static_cast<int>(state.hits.size()), LVSICF_NOSCROLL);
    placeList(list, place);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, FALSE);
    if (state.grid) showGridResults(*state.grid, static_cast<int>(state.hits.size()), place);
    state.placing = false;
}

void takeSearchResult(ArchiveWindowState& state, std::unique_ptr<SearchResult> result) {
    if (result->generation != state.searchGeneration) return;  // a later query was asked for since
    switch (result->kind) {
    case SearchResult::Kind::FirstPage: {
        const bool allRows = result->hits.size() < kFirstSearchPage;
        showHits(state, std::move(result->hits), allRows);
        state.pageShown = true;
        break;
    }
    case SearchResult::Kind::All:
        showHits(state, std::move(result->hits), true);
        state.allShown = true;
        break;
    case SearchResult::Kind::Total:
        KillTimer(state.window, kSearchingTimer);
        state.totalKnown = true;
        state.allShown = result->total <= state.hits.size();
        if (state.allShown) state.keptPlace.reset();  // no more rows to find it in
        state.countText = resultCountStatus(result->total);
        // Rows past the first page show once the rest is there.
        if (result->total > state.hits.size()) {
            state.placing = true;
            ListView_SetItemCountEx(item(state, kIdArchiveResults), static_cast<int>(result->total), LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
            state.placing = false;
        }
        break;
    case SearchResult::Kind::NoIndex:
        KillTimer(state.window, kSearchingTimer);
        showHits(state, {}, true);
        state.totalKnown = state.pageShown = state.allShown = true;
        state.countText = fromWide(kNoIndexYet);
        break;
    case SearchResult::Kind::Failed:
        // As a query that cannot be parsed: said, and the last results stay.
        KillTimer(state.window, kSearchingTimer);
        state.keptPlace.reset();
        state.totalKnown = state.pageShown = state.allShown = true;
        state.countText = toWide(result->error);
        break;
    }
    showSearchStatus(state);
}

// Closing waits for no search: the thread is stopped where it stands.
void stopSearches(ArchiveWindowState& state) {
    KillTimer(state.window, kSearchingTimer);
    state.searcher.reset();
    MSG message;
    while (PeekMessageW(&message, state.window, WMU_ARCHIVE_SEARCHED, WMU_ARCHIVE_SEARCHED, PM_REMOVE)) {
        std::unique_ptr<SearchResult>(asPointer<SearchResult>(message.lParam));
    }
}

std::u16string dateText(std::int64_t unixNanoseconds) {
    constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;
    // Turns nanoseconds since 1970 back into ticks since 1601: 0 gives exactly the constant, and a
    // remainder below 100 ns is dropped.
    const std::int64_t ticks = unixNanoseconds / 100 + kTicksFrom1601To1970;
    FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    FILETIME local{};
    SYSTEMTIME t{};
    // A time before 1601, or one Windows cannot convert, gives an empty cell.
    if (ticks < 0 || !FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return u"";
    wchar_t text[32] = {};
    swprintf(text, std::size(text), L"%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return fromWide(text);
}

// Whether the image could not be read when it was indexed.
bool storedAsUnreadable(ArchiveDb& db, std::int64_t id) {
    Statement read(db.db.get(), "SELECT failed FROM image WHERE id = ?1");
    read.bind(1, id);
    return read.step() && read.integer(0) != 0;
}

// The folder as its column shows it: its last names, an ellipsis before them.
std::u16string fittedFolder(const ArchiveWindowState& state, const std::u16string& folder) {
    HWND list = item(state, kIdArchiveResults);
    const int width = ListView_GetColumnWidth(list, kFolderColumn) - scaled(kCellPadding, state.dpi);
    const HDC dc = GetDC(list);
    if (!dc) return folder;
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    std::u16string fitted = fitFromStart(folder, width, [dc](std::u16string_view text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    });
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return fitted;
}

const ResultRowTexts& rowTexts(ArchiveWindowState& state, const SearchHit& hit) {
    auto found = state.rows.find(hit.id);
    if (found != state.rows.end()) return found->second;
    SearchFields fields;
    fields.path = hit.path;
    bool unreadable = false;
    if (ArchiveDb* db = reader(state)) {
        try {
            fields = storedFields(*db, hit.id);
            unreadable = storedAsUnreadable(*db, hit.id);
        } catch (const std::runtime_error&) {
            // A row another indexer rewrites or a damaged one: shown by its name alone.
        }
        if (fields.path.empty()) fields.path = hit.path;
    }
    ResultRowTexts row = resultRowTexts(fields, unreadable);
    row.folder = fittedFolder(state, row.folder);
    return state.rows.emplace(hit.id, std::move(row)).first->second;
}

void fillCell(ArchiveWindowState& state, NMLVDISPINFOW& info) {
    if (!(info.item.mask & LVIF_TEXT) || info.item.iItem < 0) return;
    if (static_cast<std::size_t>(info.item.iItem) >= state.hits.size()) {
        info.item.pszText = const_cast<wchar_t*>(L"");  // past the first page, until the rest is there
        return;
    }
    const SearchHit& hit = state.hits[static_cast<std::size_t>(info.item.iItem)];
    switch (info.item.iSubItem) {
    case 0: state.cell = rowTexts(state, hit).fileName; break;
    case kFolderColumn: state.cell = rowTexts(state, hit).folder; break;
    case 2: state.cell = rowTexts(state, hit).generator; break;
    case kPromptColumn: state.cell = rowTexts(state, hit).prompt; break;
    default: state.cell = dateText(hit.mtime); break;
    }
    info.item.pszText = const_cast<wchar_t*>(wide(state.cell));
}

// ---- beside the main window ----

std::vector<ScreenRect> workAreas() {
    std::vector<ScreenRect> areas;
    EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR monitor, HDC, LPRECT, LPARAM out) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(monitor, &info)) {
            const RECT& r = info.rcWork;
            reinterpret_cast<std::vector<ScreenRect>*>(out)->push_back({r.left, r.top, r.right, r.bottom});
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

ScreenRect screenRectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

ScreenRect besideOwner(HWND owner, int width, int height, int dpi) {
    return placeBeside(screenRectOf(owner), width, height, scaled(kMinWidth, dpi), workAreas());
}

// The image just opened shows in the owner, which this window (owned, so
// always above it) must not hide: moved beside it, or where it hides least.
// A window that covers nothing of the owner stays where the user put it.
void uncoverOwner(const ArchiveWindowState& state) {
    HWND owner = GetWindow(state.window, GW_OWNER);
    if (!owner || IsIconic(owner) || IsIconic(state.window) || IsZoomed(state.window)) return;
    const ScreenRect here = screenRectOf(state.window);
    if (overlapArea(here, screenRectOf(owner)) == 0) return;
    const ScreenRect to = besideOwner(owner, here.width(), here.height(), state.dpi);
    SetWindowPos(state.window, nullptr, to.left, to.top, to.width(), to.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void openResult(ArchiveWindowState& state, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= state.hits.size()) return;
    const std::u16string path = fromWtf8(state.hits[static_cast<std::size_t>(index)].path);
    if (GetFileAttributesW(wide(path)) == INVALID_FILE_ATTRIBUTES) {
        setStatus(state, fromWide(kFileGone) + path);
        return;
    }
    if (!state.setup.openImage) return;
    state.setup.openImage(path);
    uncoverOwner(state);
}

int selectedResult(const ArchiveWindowState& state) {
    const int shown = state.view == ResultsView::Grid ? kIdArchiveGrid : kIdArchiveResults;
    return ListView_GetNextItem(item(state, shown), -1, state.view == ResultsView::Grid ? LVNI_FOCUSED : LVNI_SELECTED);
}

// ---- indexing ----

void runJob(HWND window, const std::string& indexPath, JobKind kind, const std::string& folder, const std::atomic<bool>* stop) {
    // COM for the JPEG reader on every thread that reads images.
    ComApartment com(ApartmentKind::Multithreaded);
    auto outcome = std::make_unique<IndexOutcome>();
    try {
        const auto removing = [window](std::size_t done, std::size_t total) {
            PostMessageW(window, WMU_ARCHIVE_REMOVING, static_cast<WPARAM>(done), static_cast<LPARAM>(total));
        };
        ArchiveOpenOptions open;
        open.notice = [&](const std::string& notice) { outcome->notices.push_back(notice); };
        // Another writer (tarnwick-info --index) is waited for as long as the
        // window is open, and closing it ends the wait within a step.
        open.busy.giveUpAfter = std::chrono::milliseconds(0);
        open.busy.stop = stop;
        open.busy.notice = [window](const std::string&) { PostMessageW(window, WMU_ARCHIVE_BUSY, 0, 0); };
        ArchiveDb db = openArchiveForIndex(indexPath, open);
        if (kind == JobKind::Remove) {
            outcome->counts = forgetFolder(db, folder, removing, stop);
        } else {
            IndexOptions options;
            options.threads = std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
            options.onReaderThread = [](const std::function<void()>& body) {
                ComApartment readerCom(ApartmentKind::Multithreaded);
                body();
            };
            options.progress = [window](std::size_t done, std::size_t total) {
                PostMessageW(window, WMU_ARCHIVE_PROGRESS, static_cast<WPARAM>(done), static_cast<LPARAM>(total));
            };
            options.removalProgress = removing;
            options.notice = [&](const std::string& notice) { outcome->notices.push_back(notice); };
            options.stop = stop;
            std::vector<std::string> paths;
            if (kind == JobKind::Add) paths.push_back(folder);
            outcome->counts = indexArchive(db, paths, options);
        }
        outcome->stopped = stop->load();
    } catch (const std::exception& e) {
        outcome->error = e.what();
    }
    if (PostMessageW(window, WMU_ARCHIVE_DONE, 0, reinterpret_cast<LPARAM>(outcome.get()))) outcome.release();
}

void startJob(ArchiveWindowState& state, JobKind kind, const std::string& folder = {}) {
    if (state.indexing) return;
    // Assigning a new thread over a joinable one would end the program.
    if (state.worker.joinable()) state.worker.join();  // ended already: its outcome came
    state.stop = false;
    state.indexing = true;
    setButtons(state);
    SendMessageW(item(state, kIdArchiveProgress), PBM_SETPOS, 0, 0);
    setStatus(state, kind == JobKind::Remove ? u"フォルダーを外しています…" : u"フォルダーを調べています…");
    // std::thread copies the paths, so they need not outlive this call. The stop flag goes by
    // address and must outlive the job, which the join in stopWork ensures.
    state.worker = std::thread(runJob, state.window, state.setup.indexPath, kind, folder, &state.stop);
}

void takeOutcome(ArchiveWindowState& state, std::unique_ptr<IndexOutcome> outcome) {
    if (state.worker.joinable()) state.worker.join();
    state.indexing = false;
    state.reader.reset();  // a damaged index may have been built anew: open what is there now
    if (state.searcher) state.searcher->reopen();
    std::u16string status;
    for (const std::string& notice : outcome->notices) status += toWide(notice) + u" ";
    if (!outcome->error.empty()) status += toWide(outcome->error);
    else status += toWide(indexSummary(outcome->counts));
    showFolders(state);
    search(state);
    if (state.grid) pruneGridCache(*state.grid);
    if (state.viewUnsaved) keepView(state);
    // The bar shows work under way only: empty once the job is over.
    SendMessageW(item(state, kIdArchiveProgress), PBM_SETPOS, 0, 0);
    state.notice = status;
    setStatus(state, status);
}

void showProgress(ArchiveWindowState& state, std::size_t done, std::size_t total, bool removing = false) {
    if (!state.indexing) return;
    SendMessageW(item(state, kIdArchiveProgress), PBM_SETPOS, total ? static_cast<WPARAM>(done * 1000 / total) : 0, 0);
    setStatus(state, removing ? removalStatus(done, total) : indexingStatus(done, total));
}

// Closing stops the work after what was read is stored; nothing posted by the
// thread is left behind with the window.
void stopWork(ArchiveWindowState& state) {
    state.stop = true;
    if (state.worker.joinable()) state.worker.join();
    MSG message;
    // After the join the worker can post nothing more, so this finds an outcome still waiting. Its
    // message carries a pointer that has to be freed; progress messages carry plain numbers and
    // need no such care.
    while (PeekMessageW(&message, state.window, WMU_ARCHIVE_DONE, WMU_ARCHIVE_DONE, PM_REMOVE)) {
        std::unique_ptr<IndexOutcome>(asPointer<IndexOutcome>(message.lParam));
    }
}

// ---- folders ----

template <typename T>
struct ComReleaser {
    void operator()(T* p) const {
        if (p) p->Release();
    }
};
// Takes over the reference a COM call returned, without adding one.
template <typename T>
using ComPtr = std::unique_ptr<T, ComReleaser<T>>;

// The system's folder picker; nothing when the user cancels.
std::optional<std::u16string> pickFolder(HWND owner) {
    IFileOpenDialog* raw = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&raw)))) {
        throw std::runtime_error("フォルダーを選ぶ画面を開けません。");
    }
    const ComPtr<IFileOpenDialog> dialog(raw);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(L"索引に加えるフォルダー");
    // Cancelling is reported as a failure code, so it ends here quietly, as does any other failure
    // to show the dialog.
    if (FAILED(dialog->Show(owner))) return std::nullopt;
    IShellItem* rawItem = nullptr;
    if (FAILED(dialog->GetResult(&rawItem))) return std::nullopt;
    const ComPtr<IShellItem> picked(rawItem);
    PWSTR name = nullptr;
    if (FAILED(picked->GetDisplayName(SIGDN_FILESYSPATH, &name))) return std::nullopt;
    std::u16string path = fromWide(name);
    // The caller of GetDisplayName owns the buffer, and path already holds its own copy.
    CoTaskMemFree(name);
    return path;
}

void addFolder(ArchiveWindowState& state) {
    if (const std::optional<std::u16string> folder = pickFolder(state.window)) startJob(state, JobKind::Add, toWtf8(*folder));
}

void removeFolder(ArchiveWindowState& state) {
    const LRESULT chosen = SendMessageW(item(state, kIdArchiveFolders), LB_GETCURSEL, 0, 0);
    if (chosen == LB_ERR || static_cast<std::size_t>(chosen) >= state.folders.size()) return;
    startJob(state, JobKind::Remove, state.folders[static_cast<std::size_t>(chosen)]);
}

// ---- the two views ----

const SearchHit* hitAt(ArchiveWindowState& state, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < state.hits.size() ? &state.hits[static_cast<std::size_t>(index)] : nullptr;
}

std::u16string storedPrompt(ArchiveWindowState& state, int index) {
    const SearchHit* hit = hitAt(state, index);
    ArchiveDb* db = reader(state);
    if (!hit || !db) return {};
    try {
        return toWide(storedFields(*db, hit->id).prompt);
    } catch (const std::runtime_error&) {
        return {};  // a row rewritten meanwhile: no prompt to give
    }
}

void makeGrid(ArchiveWindowState& state) {
    GridHost host;
    host.hit = [&state](int index) { return hitAt(state, index); };
    host.generator = [&state](int index) {
        const SearchHit* hit = hitAt(state, index);
        return hit ? rowTexts(state, *hit).generator : std::u16string();
    };
    host.prompt = [&state](int index) { return storedPrompt(state, index); };
    host.open = [&state](int index) { openResult(state, index); };
    host.status = [&state](const std::u16string& text) {
        state.notice = text;
        setStatus(state, text);
    };
    if (state.setup.compareImages) host.compare = state.setup.compareImages;
    state.grid = createThumbnailGrid(state.window, state.font.get(), state.dpi, state.setup.indexPath, std::move(host));
    // In the tab order between the view buttons and the list.
    SetWindowPos(gridWindow(*state.grid), item(state, kIdArchiveListView), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void showView(ArchiveWindowState& state, ResultsView view) {
    state.view = view;
    const bool grid = view == ResultsView::Grid;
    HWND shown = grid ? gridWindow(*state.grid) : item(state, kIdArchiveResults);
    HWND hidden = grid ? item(state, kIdArchiveResults) : gridWindow(*state.grid);
    // The focus follows the results into the view shown.
    const bool hadFocus = GetFocus() == hidden;
    ShowWindow(shown, SW_SHOW);
    ShowWindow(hidden, SW_HIDE);
    placeGridView(state);
    if (hadFocus) SetFocus(shown);
    SendMessageW(item(state, kIdArchiveThumbnailView), BM_SETCHECK, grid ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(item(state, kIdArchiveListView), BM_SETCHECK, grid ? BST_UNCHECKED : BST_CHECKED, 0);
}

void keepView(ArchiveWindowState& state) {
    state.viewUnsaved = !keepResultsView(state.setup.indexPath, state.view);
}

void chooseView(ArchiveWindowState& state, ResultsView view) {
    if (view == state.view) return;
    // The selection goes with the results: the focused image stays focused.
    const int focused = selectedResult(state);
    showView(state, view);
    HWND shown = view == ResultsView::Grid ? gridWindow(*state.grid) : item(state, kIdArchiveResults);
    if (focused >= 0) {
        ListView_SetItemState(shown, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(shown, focused, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(shown, focused, FALSE);
    }
    showSearchStatus(state);
    keepView(state);
}

// ---- messages ----

void create(ArchiveWindowState& state) {
    state.dpi = static_cast<int>(GetDpiForWindow(state.window));
    state.font = makeUiFont(state.dpi);
    for (const ControlDef& def : kControls) createChildControl(state.window, def, state.font.get());
    createFacetsPage(state.facets, state.window, state.setup.indexPath, state.font.get());
    addFolderTips(state.folderTips, item(state, kIdArchiveFolders), state.dpi, [&state](int row) {
        return row >= 0 && static_cast<std::size_t>(row) < state.folders.size() ? fromWtf8(state.folders[static_cast<std::size_t>(row)])
                                                                                 : std::u16string();
    });
    SendMessageW(item(state, kIdArchiveProgress), PBM_SETRANGE32, 0, 1000);
    makeGrid(state);
    ArchiveDb* db = reader(state);
    showView(state, db ? keptResultsView(*db) : ResultsView::Grid);
    layout(state);
    showFolders(state);
    search(state);
    SetFocus(item(state, kIdArchiveQuery));
}

void onCommand(ArchiveWindowState& state, int id, int code) {
    switch (id) {
    case kIdArchiveQuery:
        if (code == EN_CHANGE) search(state);
        // IDOK is the query box's id: Enter, sent by the dialog navigation as
        // a click (code 0), which no edit notification is.
        else if (code == BN_CLICKED) openResult(state, selectedResult(state));
        break;
    case kIdArchiveFolders:
        if (code == LBN_SELCHANGE) setButtons(state);
        break;
    case kIdArchiveThumbnailView: chooseView(state, ResultsView::Grid); break;
    case kIdArchiveListView: chooseView(state, ResultsView::List); break;
    case kIdArchiveAddFolder: addFolder(state); break;
    case kIdArchiveRemoveFolder: removeFolder(state); break;
    case kIdArchiveUpdate: startJob(state, JobKind::Update); break;
    case kIdArchiveExport: startExport(state.facets, windowText(item(state, kIdArchiveQuery))); break;
    }
}

// A click on a value of the facets adds its term to the query, which searches.
void addFacetTerm(ArchiveWindowState& state, int index) {
    const std::optional<std::u16string> term = facetTermAt(state.facets, index);
    if (!term) return;
    HWND query = item(state, kIdArchiveQuery);
    SetWindowTextW(query, wide(queryWithTerm(windowText(query), *term)));
}

LRESULT onNotify(ArchiveWindowState& state, NMHDR& header) {
    // The user chose another image while a refresh was under way: that choice stands.
    if ((header.idFrom == kIdArchiveGrid || header.idFrom == kIdArchiveResults) && header.code == LVN_ITEMCHANGED && !state.placing) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        if ((change.uChanged & LVIF_STATE) && ((change.uNewState ^ change.uOldState) & (LVIS_SELECTED | LVIS_FOCUSED))) state.keptPlace.reset();
    }
    if (header.idFrom == kIdArchiveGrid && state.grid) {
        if (header.code == LVN_ITEMCHANGED && (reinterpret_cast<NMLISTVIEW&>(header).uChanged & LVIF_STATE)) showSearchStatus(state);
        return onGridNotify(*state.grid, header);
    }
    if (header.idFrom == kIdArchivePages && header.code == TCN_SELCHANGE) showChosenSidePage(state.facets);
    if (header.idFrom == kIdArchiveFacets && header.code == NM_CLICK) addFacetTerm(state, reinterpret_cast<NMITEMACTIVATE&>(header).iItem);
    if (header.idFrom != kIdArchiveResults) return 0;
    switch (header.code) {
    case LVN_GETDISPINFOW: fillCell(state, reinterpret_cast<NMLVDISPINFOW&>(header)); break;
    case NM_DBLCLK: openResult(state, reinterpret_cast<NMITEMACTIVATE&>(header).iItem); break;
    case NM_RETURN: openResult(state, selectedResult(state)); break;
    case LVN_ITEMCHANGED:
        if (reinterpret_cast<NMLISTVIEW&>(header).uChanged & LVIF_STATE) showSearchStatus(state);
        break;
    }
    return 0;
}

void onDpiChanged(ArchiveWindowState& state, WPARAM wParam, const RECT& suggested) {
    state.dpi = HIWORD(wParam);
    UniqueFont font = makeUiFont(state.dpi);
    for (const ControlDef& def : kControls) SendMessageW(item(state, def.id), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    if (state.grid) setGridDpi(*state.grid, state.dpi, font.get());
    setFolderTipsDpi(state.folderTips, state.dpi);
    setFacetsPageFont(state.facets, font.get());
    state.font = std::move(font);
    SetWindowPos(state.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layout(state);
}

LRESULT handle(ArchiveWindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: create(state); return 0;
    case WM_SIZE: layout(state); return 0;
    case WM_GETMINMAXINFO: {
        auto* info = asPointer<MINMAXINFO>(lParam);
        info->ptMinTrackSize = {scaled(kMinWidth, state.dpi), scaled(kMinHeight, state.dpi)};
        return 0;
    }
    case WM_DPICHANGED: onDpiChanged(state, wParam, *asPointer<RECT>(lParam)); return 0;
    case WM_COMMAND: onCommand(state, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: return onNotify(state, *asPointer<NMHDR>(lParam));
    case WMU_ARCHIVE_PROGRESS: showProgress(state, static_cast<std::size_t>(wParam), static_cast<std::size_t>(lParam)); return 0;
    case WMU_ARCHIVE_REMOVING: showProgress(state, static_cast<std::size_t>(wParam), static_cast<std::size_t>(lParam), true); return 0;
    case WMU_ARCHIVE_BUSY:
        if (state.indexing) setStatus(state, toWide(std::string(kBusyWaitingMessage)));
        return 0;
    case WMU_ARCHIVE_DONE: takeOutcome(state, std::unique_ptr<IndexOutcome>(asPointer<IndexOutcome>(lParam))); return 0;
    case WMU_ARCHIVE_SEARCHED: takeSearchResult(state, std::unique_ptr<SearchResult>(asPointer<SearchResult>(lParam))); return 0;
    case WM_TIMER:
        if (wParam == kSearchingTimer) showSearching(state);
        return 0;
    case WMU_FACETS_READY: takeFacets(state.facets, lParam); return 0;
    case WMU_EXPORT_PROGRESS: setStatus(state, takeExportProgress(wParam, lParam)); return 0;
    case WMU_EXPORT_DONE: setStatus(state, takeExportOutcome(state.facets, lParam)); return 0;
    case WM_DESTROY:
        stopSearches(state);
        if (state.grid) closeThumbnailGrid(*state.grid);
        if (state.viewUnsaved) keepView(state);
        stopFacetsPage(state.facets);
        stopWork(state);
        if (gArchiveWindow == state.window) gArchiveWindow = nullptr;
        return 0;
    }
    return DefWindowProcW(state.window, message, wParam, lParam);
}

LRESULT CALLBACK archiveWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* setup = createParam<ArchiveWindowSetup>(lParam);
        if (!setup) return FALSE;
        auto state = std::make_unique<ArchiveWindowState>();
        state->window = window;
        state->setup = *setup;
        giveWindowState(window, std::move(state));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    ArchiveWindowState* state = stateOf(window);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        const auto owned = takeWindowState<ArchiveWindowState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Every failure the user must see ends in the status line; the window goes on.
    try {
        return handle(*state, message, wParam, lParam);
    } catch (const std::exception& e) {
        if (HWND status = GetDlgItem(window, kIdArchiveStatus)) SetWindowTextW(status, wide(toWide(std::string_view(e.what()))));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool registerArchiveWindowClass(HINSTANCE instance) {
    return registerWindowClass(instance, {kArchiveWindowClass, archiveWindowProc, 0, IDC_ARROW,
                                          reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)});
}

HWND showArchiveWindow(HWND owner, const ArchiveWindowSetup& setup) {
    if (gArchiveWindow) {
        if (IsIconic(gArchiveWindow)) ShowWindow(gArchiveWindow, SW_RESTORE);
        SetForegroundWindow(gArchiveWindow);
        return gArchiveWindow;
    }
    const int dpi = static_cast<int>(GetDpiForWindow(owner));
    const ScreenRect at = besideOwner(owner, scaled(kFirstWidth, dpi), scaled(kFirstHeight, dpi), dpi);
    HWND window = CreateWindowExW(0, kArchiveWindowClass, kArchiveWindowTitle, WS_OVERLAPPEDWINDOW, at.left, at.top, at.width(),
                                  at.height(), owner, nullptr, GetModuleHandleW(nullptr), const_cast<ArchiveWindowSetup*>(&setup));
    if (!window) return nullptr;
    gArchiveWindow = window;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return window;
}

HWND openArchiveWindow() { return gArchiveWindow; }

void setArchiveSearchHook(std::function<void()> hook) { gSearchHook = std::move(hook); }

ArchiveSearchProgress archiveSearchProgress() {
    const ArchiveWindowState* state = gArchiveWindow ? stateOf(gArchiveWindow) : nullptr;
    if (!state) return {};
    return {state->pageShown, state->totalKnown, state->allShown};
}

}  // namespace viewer
