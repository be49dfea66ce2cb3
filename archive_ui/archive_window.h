// The archive window "TarnwickArchive" ("アーカイブ検索"): searches the index
// as the query is typed, lists the indexed folders and brings the index up
// to date on a thread of its own. Owned by the main window; one at a time.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace viewer {

inline constexpr wchar_t kArchiveWindowClass[] = L"TarnwickArchive";
inline constexpr wchar_t kArchiveWindowTitle[] = L"アーカイブ検索";

// Its controls. Tab order: 1, 9, 10, 11, 2, 3 to 6.
inline constexpr int kIdArchiveQuery = 1;    // EDIT, searched as it is typed
inline constexpr int kIdArchiveResults = 2;  // SysListView32, virtual
inline constexpr int kIdArchiveFolders = 3;  // LISTBOX
inline constexpr int kIdArchiveAddFolder = 4;
inline constexpr int kIdArchiveRemoveFolder = 5;
inline constexpr int kIdArchiveUpdate = 6;
inline constexpr int kIdArchiveProgress = 7;  // msctls_progress32
inline constexpr int kIdArchiveStatus = 8;    // STATIC
// The two views of the results above them; the grid is control 11
// (archive_ui/thumbnail_grid.h), placed between them and the list.
inline constexpr int kIdArchiveThumbnailView = 9;  // "サムネイル"
inline constexpr int kIdArchiveListView = 10;      // "一覧"
// The side's two pages, "フォルダー" (3-6) and "集計" (13, 14).
inline constexpr int kIdArchivePages = 12;   // SysTabControl32
inline constexpr int kIdArchiveFacets = 13;  // SysListView32: the facets of the results; a click adds a term
inline constexpr int kIdArchiveExport = 14;  // "書き出し…": the results as CSV or JSON Lines

// What the main window hands the archive window.
struct ArchiveWindowSetup {
    std::string indexPath;                                     // the index file, WTF-8
    std::function<void(const std::u16string& path)> openImage;  // as a file opened by hand
    // The grid's "比較": a compare window of the two images, owned by the main window.
    std::function<void(const std::u16string& a, const std::u16string& b)> compareImages;
};

bool registerArchiveWindowClass(HINSTANCE instance);

// Opens the window owned by `owner`, or brings the one already open to the
// front. Null when it cannot be made.
HWND showArchiveWindow(HWND owner, const ArchiveWindowSetup& setup);

// The open archive window, or null; the message loop gives it dialog navigation.
HWND openArchiveWindow();

// How far the open window has shown the newest query's answer (searches run
// on a thread of its own): for tests and benchmarks to wait on.
struct ArchiveSearchProgress {
    bool firstPage = false;  // its first rows are in the list
    bool total = false;      // its count (or what the search said) is known
    bool all = false;        // every row is in the list
};
ArchiveSearchProgress archiveSearchProgress();

// For tests: called on the window's search thread before each step of every
// search of a window opened after it is set (a slow index, held back at
// will); an empty hook, the default, is not called.
void setArchiveSearchHook(std::function<void()> hook);

}  // namespace viewer
