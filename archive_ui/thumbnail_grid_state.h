// What the grid's files share: its state, the painting of one cell and the
// commands of its menu. Windows only; private to archive_ui.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive_ui/item_tips_win.h"
#include "archive_ui/thumbnail_grid.h"
#include "imaging/display_bitmap.h"
#include "thumbnails/cell_lru.h"
#include "thumbnails/thumbnail_cache.h"
#include "thumbnails/thumbnail_pool.h"

namespace viewer {

// One cell as painted: its picture fitted to the square at the grid's DPI,
// or none when the image cannot be shown.
struct GridCell {
    DisplayBitmap bitmap;
    int width = 0;
    int height = 0;
};

struct ThumbnailGrid {
    HWND list = nullptr;
    GridHost host;
    int dpi = 96;
    HFONT font = nullptr;  // the window's, not owned
    std::string indexPath;
    std::shared_ptr<ThumbnailCache> cache;
    std::unique_ptr<ThumbnailPool> pool;
    CellLru<GridCell> cells;
    int lastFirst = 0;  // the first cell shown when the workers were asked last
    bool wantPosted = false;
    int placedCells = 0;  // the cells the list view has placed (see placeNewCells)
    std::unordered_map<std::int64_t, int> askedIndex;  // image id -> cell, of the cells asked for last
    std::thread pruner;  // dropping the thumbnails of images an update dropped
    int anchor = -1;          // where a Shift selection starts
    ItemTips tips;            // the cell under the mouse: its generator, prompt and path
    std::u16string itemText;  // handed to the list view last
};

// The square's side and the cell's room, in pixels at the grid's DPI.
int gridPicturePixels(const ThumbnailGrid& grid);

// The name under a cell: the stored path's last part.
std::u16string gridFileName(const SearchHit& hit);

// NM_CUSTOMDRAW for one cell (CDDS_ITEMPREPAINT): the whole cell is painted
// here, the list view draws nothing of it.
void paintGridCell(ThumbnailGrid& grid, const NMLVCUSTOMDRAW& draw);

// The context menu at a screen point (-1, -1: under the focused cell).
void showGridMenu(ThumbnailGrid& grid, POINT at);
// One of the menu's commands; false for an id that is none of them.
bool runGridCommand(ThumbnailGrid& grid, int id);

}  // namespace viewer
