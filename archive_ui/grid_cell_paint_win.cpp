// Painting one cell of the grid: the selection behind it, the picture fitted
// and centred in its square (a neutral frame until it is made, "表示できません"
// when it cannot be), the file name on one line under it.
#include <algorithm>
#include <string>

#include "archive/wtf8.h"
#include "archive_ui/thumbnail_grid_state.h"
#include "core/dpi.h"
#include "core/gdi_handles.h"
#include "core/win_text.h"

namespace viewer {

namespace {

// DIP around the square and between the square and the name.
constexpr int kCellPad = 6;
constexpr int kNameGap = 4;

constexpr wchar_t kCannotShow[] = L"表示できません";

// Explorer's selection colours in its light theme.
constexpr COLORREF kSelectedFill = RGB(204, 232, 255);
constexpr COLORREF kSelectedFocusedFrame = RGB(153, 209, 255);
constexpr COLORREF kFrame = RGB(218, 218, 218);
constexpr COLORREF kFrameFill = RGB(245, 245, 245);
constexpr COLORREF kMutedText = RGB(110, 110, 110);

void fill(HDC dc, const RECT& rect, COLORREF colour) {
    UniqueBrush brush(CreateSolidBrush(colour));
    FillRect(dc, &rect, brush.get());
}

void frame(HDC dc, const RECT& rect, COLORREF colour) {
    UniqueBrush brush(CreateSolidBrush(colour));
    FrameRect(dc, &rect, brush.get());
}

GridPaintHook& paintHook() {
    static GridPaintHook hook;
    return hook;
}

}  // namespace

void setGridPaintHook(GridPaintHook hook) { paintHook() = std::move(hook); }

// Cuts after the last separator of either kind, so "a/b.png" gives "b.png"; a path without one is
// used whole.
std::u16string gridFileName(const SearchHit& hit) {
    const std::size_t separator = hit.path.find_last_of("/\\");
    return fromWtf8(separator == std::string::npos ? hit.path : hit.path.substr(separator + 1));
}

int gridPicturePixels(const ThumbnailGrid& grid) { return scaled(kGridPicture, grid.dpi); }

// Asks the list itself for the selection and focus states and paints from back to front:
// background, picture, name. A row with no hit gets the background and focus marks alone, and the
// hook is not called for it.
void paintGridCell(ThumbnailGrid& grid, const NMLVCUSTOMDRAW& draw) {
    const int index = static_cast<int>(draw.nmcd.dwItemSpec);
    HDC dc = draw.nmcd.hdc;
    RECT bounds{};
    ListView_GetItemRect(grid.list, index, &bounds, LVIR_BOUNDS);
    const bool selected = ListView_GetItemState(grid.list, index, LVIS_SELECTED) & LVIS_SELECTED;
    const bool focused = (ListView_GetItemState(grid.list, index, LVIS_FOCUSED) & LVIS_FOCUSED) && GetFocus() == grid.list;
    fill(dc, bounds, selected ? kSelectedFill : GetSysColor(COLOR_WINDOW));
    // DrawFocusRect inverts pixels, so a second one over the first would erase it; the fill above
    // gives it a fresh background.
    if (selected && focused) frame(dc, bounds, kSelectedFocusedFrame);
    else if (focused) DrawFocusRect(dc, &bounds);

    const SearchHit* hit = grid.host.hit ? grid.host.hit(index) : nullptr;
    if (!hit) return;
    const int side = gridPicturePixels(grid);
    const int pad = scaled(kCellPad, grid.dpi);
    const int centre = (bounds.left + bounds.right) / 2;
    // The right and bottom edges are the left and top plus `side`, so an odd size loses no pixel:
    // with centre 100 and side 125 the square runs from 38 to 163, while centre + side / 2 would
    // end at 162.
    const RECT square{centre - side / 2, bounds.top + pad, centre - side / 2 + side, bounds.top + pad + side};

    // Looked up by id and mtime together: once a hit's mtime changes, it asks for a different key.
    const GridCell* cell = grid.cells.find({hit->id, hit->mtime});
    if (cell) {
        if (cell->bitmap) {
            UniqueMemoryDc memory(CreateCompatibleDC(dc));
            // Declared after the memory DC, so it is destroyed first, while that DC still exists.
            SelectedObject selectedBitmap(memory.get(), cell->bitmap.get());
            const int x = square.left + (side - cell->width) / 2;
            const int y = square.top + (side - cell->height) / 2;
            // Per-pixel alpha, premultiplied into the colours as AlphaBlend requires, lets the
            // background or selection show through clear parts; 255 adds no further fading.
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(dc, x, y, cell->width, cell->height, memory.get(), 0, 0, cell->width, cell->height, blend);
        } else {
            fill(dc, square, kFrameFill);
            frame(dc, square, kFrame);
            RECT text = square;
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, kMutedText);
            SelectedObject selectedFont(dc, grid.font);
            DrawTextW(dc, kCannotShow, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    } else {
        frame(dc, square, kFrame);
    }

    const std::u16string name = gridFileName(*hit);
    RECT label{bounds.left + pad, square.bottom + scaled(kNameGap, grid.dpi), bounds.right - pad, bounds.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SelectedObject selectedFont(dc, grid.font);
    // DT_NOPREFIX draws an ampersand in a file name as itself instead of underlining the next
    // letter.
    DrawTextW(dc, wide(name), static_cast<int>(name.size()), &label,
              DT_CENTER | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // The flag tells whether an entry was found, so it is true also for a cell without a bitmap.
    if (paintHook()) paintHook()(index, cell != nullptr);
}

}  // namespace viewer
