// The archive window's grid of results (control 11): a virtual SysListView32
// in icon mode whose cells are painted here, a thumbnail fitted into a
// 160 x 160 DIP square over the file name. It answers LVM_GETITEMCOUNT,
// LVM_GETNEXTITEM and LVM_SETITEMSTATE as any list view, takes the arrows
// and Enter under dialog navigation, opens a menu on a right-click or
// Shift+F10 and shows a tooltip per cell. Its pictures come from the
// thumbnail workers and the cache beside the index.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "archive/archive_search.h"
#include "archive_ui/kept_place.h"

namespace viewer {

inline constexpr int kIdArchiveGrid = 11;

// The cell's square and the room around it, in DIP.
inline constexpr int kGridPicture = 160;

// What the grid asks of the window that holds the results.
struct GridHost {
    std::function<const SearchHit*(int index)> hit;        // null past the end
    std::function<std::u16string(int index)> generator;    // "" when the image has no information
    std::function<std::u16string(int index)> prompt;       // the generated prompt, "" when none
    std::function<void(int index)> open;                   // as a file opened by hand
    std::function<void(const std::u16string& text)> status;
    // "比較": the two selected images, the first in result order as A.
    std::function<void(const std::u16string& a, const std::u16string& b)> compare;
};

struct ThumbnailGrid;

// Creates the grid as control kIdArchiveGrid of `parent`, hidden, and opens
// the thumbnail cache of the index at `indexPath`. Raises the control
// creation message when it cannot be made.
std::unique_ptr<ThumbnailGrid> createThumbnailGrid(HWND parent, HFONT font, int dpi, const std::string& indexPath, GridHost host);

HWND gridWindow(const ThumbnailGrid& grid);

// Where the user is in the grid: the focused and selected cells and the
// first cell shown with its distance from the grid's top.
RowPlace gridPlace(const ThumbnailGrid& grid);
// New results: `count` cells, focused, selected and scrolled as `place` says.
void showGridResults(ThumbnailGrid& grid, int count, const RowPlace& place);
// The results again after an update: the same count may hide other pictures.
void refreshGridPictures(ThumbnailGrid& grid);
// WM_NOTIFY from the grid to its parent.
LRESULT onGridNotify(ThumbnailGrid& grid, NMHDR& header);
void setGridDpi(ThumbnailGrid& grid, int dpi, HFONT font);
// Moves and sizes the grid, shown, to `rect` (its parent's client
// coordinates), its cells laid out again for the new width.
void placeGrid(ThumbnailGrid& grid, const RECT& rect);
// After an update of the index: thumbnails of images it dropped are dropped.
void pruneGridCache(ThumbnailGrid& grid);
// Stops the workers (within a second) and drops what they posted.
void closeThumbnailGrid(ThumbnailGrid& grid);

// The context menu's commands, also taken as WM_COMMAND by the grid itself.
inline constexpr int kGridOpen = 1101;
inline constexpr int kGridCopyPrompt = 1102;
inline constexpr int kGridShowInFolder = 1103;
inline constexpr int kGridCopyPaths = 1104;
inline constexpr int kGridCompare = 1105;  // enabled with exactly two cells selected

// Told after each cell is painted whether it showed what it will show (its
// picture, or "表示できません") rather than the frame of a cell still being
// made. For benchmarks and tests; an empty hook (the default) is not called.
using GridPaintHook = std::function<void(int index, bool complete)>;
void setGridPaintHook(GridPaintHook hook);

// Called on a thumbnail worker before it makes each cell, for tests that
// hold the workers back; set before the window opens. Empty by default.
void setGridWorkerHook(std::function<void()> hook);

// How "フォルダーを開く" shows a file; tests replace it. An empty handler
// restores SHOpenFolderAndSelectItems.
using ShowInFolderHandler = std::function<void(const std::u16string& path)>;
void setShowInFolderHandler(ShowInFolderHandler handler);

}  // namespace viewer
