#include "archive_ui/thumbnail_grid.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <stdexcept>

#include "archive/wtf8.h"
#include "archive_ui/list_selection_win.h"
#include "archive_ui/thumbnail_grid_state.h"
#include "core/child_window.h"
#include "core/com_apartment.h"
#include "core/dpi.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/window_messages.h"
#include "thumbnails/thumbnail_cache_path.h"

namespace viewer {

namespace {

// DIP: the room of a cell beyond its square (the padding, the name's line)
// and the gap between cells.
constexpr int kCellExtraWidth = 12;
constexpr int kCellExtraHeight = 34;
constexpr int kCellGap = 8;
// The tooltip's prompt: its first units, and the tooltip's width in DIP.
constexpr std::size_t kTipPromptUnits = 200;
constexpr int kTipWidth = 420;
// Screens of cells asked for beyond the one shown, in the direction of
// scrolling: what one PageDown needs, within the memory of cells.
constexpr int kScreensAhead = 2;

constexpr UINT_PTR kGridSubclassId = 1;

LRESULT CALLBACK gridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);

// An image list only sizes the cells: the list view lays its icons out by it.
void sizeCells(ThumbnailGrid& grid) {
    const int width = scaled(kGridPicture + kCellExtraWidth, grid.dpi);
    const int height = scaled(kGridPicture + kCellExtraHeight, grid.dpi);
    HIMAGELIST sizing = ImageList_Create(width, height, ILC_COLOR32, 0, 1);
    if (HIMAGELIST old = ListView_SetImageList(grid.list, sizing, LVSIL_NORMAL)) ImageList_Destroy(old);
    ListView_SetIconSpacing(grid.list, width + scaled(kCellGap, grid.dpi), height + scaled(kCellGap, grid.dpi));
}

std::u16string tipFor(ThumbnailGrid& grid, int index) {
    const SearchHit* hit = grid.host.hit ? grid.host.hit(index) : nullptr;
    if (!hit) return {};
    std::u16string tip;
    const std::u16string generator = grid.host.generator ? grid.host.generator(index) : std::u16string();
    tip += generator.empty() ? u"（生成情報なし）" : generator;
    std::u16string prompt = grid.host.prompt ? grid.host.prompt(index) : std::u16string();
    if (prompt.size() > kTipPromptUnits) {
        std::size_t cut = kTipPromptUnits;
        // Never half of a surrogate pair.
        if (prompt[cut - 1] >= 0xD800 && prompt[cut - 1] <= 0xDBFF) --cut;
        prompt = prompt.substr(0, cut) + u"…";
    }
    if (!prompt.empty()) tip += u"\r\n" + prompt;
    tip += u"\r\n" + fromWtf8(hit->path);
    return tip;
}

void addTooltip(ThumbnailGrid& grid) {
    ItemTips& tips = grid.tips;
    HWND list = grid.list;
    tips.list = list;
    tips.itemAt = [list](POINT at) {
        LVHITTESTINFO hit{};
        hit.pt = at;
        return ListView_HitTest(list, &hit);
    };
    tips.rectOf = [list](int index) -> std::optional<RECT> {
        RECT cell{};
        if (!ListView_GetItemRect(list, index, &cell, LVIR_BOUNDS)) return std::nullopt;
        return cell;
    };
    tips.textOf = [&grid](int index) { return tipFor(grid, index); };
    addItemTips(tips, scaled(kTipWidth, grid.dpi));
}

// Wine's owner-data icon view keeps a place per cell only for the cells it
// had when it last arranged them; turning redraw back on arranges them all
// again, and with redraw on it invalidates each cell it moves on its own:
// 2.5 s for the first 100,000 cells. Cells past those placed are placed here
// while redraw is still off (9 ms for 100,000), so that arrange moves none.
// Windows places owner-data cells by their index; an arrange costs it nothing.
void placeNewCells(ThumbnailGrid& grid, int count) {
    if (count <= grid.placedCells) return;
    ListView_Arrange(grid.list, LVA_DEFAULT);
    grid.placedCells = count;
}

// The cells the grid shows now, first and last, from the cells' places: a
// paint may cover one cell only (a picture that arrived), so it cannot tell.
// Nothing when the grid is empty.
std::optional<std::pair<int, int>> visibleCells(const ThumbnailGrid& grid) {
    const int count = ListView_GetItemCount(grid.list);
    RECT first{};
    if (count <= 0 || !ListView_GetItemRect(grid.list, 0, &first, LVIR_BOUNDS)) return std::nullopt;
    // The row's length: the cells that share the first one's top.
    constexpr int kLongestRow = 256;
    int columns = 1;
    for (RECT next{}; columns < count && columns < kLongestRow; ++columns) {
        if (!ListView_GetItemRect(grid.list, columns, &next, LVIR_BOUNDS) || next.top != first.top) break;
    }
    const DWORD spacing = ListView_GetItemSpacing(grid.list, FALSE);
    const int rowHeight = std::max<int>(1, HIWORD(spacing));
    RECT client{};
    GetClientRect(grid.list, &client);
    const int topRow = std::max<int>(0, (client.top - first.top) / rowHeight);
    const int bottomRow = std::max<int>(topRow, (client.bottom - first.top) / rowHeight);
    const int firstCell = std::min(count - 1, topRow * columns);
    const int lastCell = std::min(count - 1, (bottomRow + 1) * columns - 1);
    return std::make_pair(firstCell, lastCell);
}

// The cells on screen without their picture first, then the next screens in
// the direction the grid last moved, each not held already.
void askForCells(ThumbnailGrid& grid) {
    grid.wantPosted = false;
    const std::optional<std::pair<int, int>> shown = visibleCells(grid);
    if (!grid.pool || !shown) return;
    const auto [first, last] = *shown;
    const int screen = last - first + 1;
    const bool down = first >= grid.lastFirst;
    grid.lastFirst = first;
    std::vector<int> order;
    for (int i = first; i <= last; ++i) order.push_back(i);
    for (int k = 1; k <= kScreensAhead * screen; ++k) order.push_back(down ? last + k : first - k);
    std::vector<ThumbnailJob> jobs;
    grid.askedIndex.clear();
    const auto side = static_cast<std::uint32_t>(gridPicturePixels(grid));
    for (int index : order) {
        const SearchHit* hit = index >= 0 && grid.host.hit ? grid.host.hit(index) : nullptr;
        if (!hit) continue;
        grid.askedIndex[hit->id] = index;
        if (!grid.cells.find({hit->id, hit->mtime})) jobs.push_back({hit->id, hit->mtime, hit->path, side});
    }
    grid.pool->want(std::move(jobs));
}

void takeCell(ThumbnailGrid& grid, std::unique_ptr<MadeThumbnail> made) {
    if (made->job.cellPixels != static_cast<std::uint32_t>(gridPicturePixels(grid))) return;  // made before a DPI change
    GridCell cell;
    std::size_t bytes = sizeof(GridCell);
    if (made->picture) {
        cell.bitmap = makeDisplayBitmap(*made->picture);
        cell.width = static_cast<int>(made->picture->width);
        cell.height = static_cast<int>(made->picture->height);
        bytes += made->picture->pixels.size();
    }
    grid.cells.put({made->job.id, made->job.mtime}, std::move(cell), bytes);
    // Only that cell is painted again, if it is still one of the results shown.
    const auto asked = grid.askedIndex.find(made->job.id);
    if (asked == grid.askedIndex.end()) return;
    const SearchHit* hit = grid.host.hit(asked->second);
    RECT rect{};
    if (hit && hit->id == made->job.id && ListView_GetItemRect(grid.list, asked->second, &rect, LVIR_BOUNDS)) {
        InvalidateRect(grid.list, &rect, FALSE);
    }
}

void drainPosted(ThumbnailGrid& grid) {
    MSG message;
    while (PeekMessageW(&message, grid.list, WMU_THUMBNAIL_MADE, WMU_THUMBNAIL_NOTICE, PM_REMOVE)) {
        if (message.message == WMU_THUMBNAIL_MADE) std::unique_ptr<MadeThumbnail>(asPointer<MadeThumbnail>(message.lParam));
        else std::unique_ptr<std::string>(asPointer<std::string>(message.lParam));
    }
}

std::function<void()>& workerHook() {
    static std::function<void()> hook;
    return hook;
}

void startWorkers(ThumbnailGrid& grid) {
    ThumbnailPoolSetup setup;
    setup.beforeJob = workerHook();
    setup.indexPath = grid.indexPath;
    setup.cache = grid.cache;
    setup.threads = std::min<unsigned>(kMaxThumbnailWorkers, std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
    setup.onWorkerThread = [](const std::function<void()>& body) {
        // Thumbnails never take the processor from the window or the indexer.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        ComApartment com(ApartmentKind::Multithreaded);  // WIC decodes PNG and JPEG
        body();
    };
    HWND list = grid.list;
    setup.deliver = [list](std::unique_ptr<MadeThumbnail> made) {
        if (PostMessageW(list, WMU_THUMBNAIL_MADE, 0, reinterpret_cast<LPARAM>(made.get()))) made.release();
    };
    grid.pool = std::make_unique<ThumbnailPool>(std::move(setup));
}

bool isMoveKey(WPARAM key) {
    switch (key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT: return true;
    }
    return false;
}

bool held(int key) { return GetKeyState(key) & 0x8000; }

// Shift with a move or a click selects the cells from the anchor to the
// focused one in their order, as Explorer does. Wine's list view selects the
// cells of a rectangle from a mark that Home and End do not move, so the
// range is set here after the list view has moved the focus.
void selectFromAnchor(ThumbnailGrid& grid) {
    const int focused = ListView_GetNextItem(grid.list, -1, LVNI_FOCUSED);
    if (focused < 0) return;
    if (grid.anchor < 0 || grid.anchor >= ListView_GetItemCount(grid.list)) grid.anchor = focused;
    ListView_SetItemState(grid.list, -1, 0, LVIS_SELECTED);
    for (int i = std::min(grid.anchor, focused), last = std::max(grid.anchor, focused); i <= last; ++i) {
        ListView_SetItemState(grid.list, i, LVIS_SELECTED, LVIS_SELECTED);
    }
}

// After a move or a click without Shift the focused cell is the next anchor.
LRESULT moveOrClick(ThumbnailGrid& grid, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool shift = held(VK_SHIFT);
    const bool ctrl = held(VK_CONTROL);
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (shift && !ctrl) selectFromAnchor(grid);
    else grid.anchor = ListView_GetNextItem(grid.list, -1, LVNI_FOCUSED);
    return result;
}

LRESULT handleGrid(ThumbnailGrid& grid, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    relayToItemTips(grid.tips, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE: {
        // The arrows, Home, End and the page keys move in the grid, Enter
        // opens: the window's dialog navigation would take them otherwise.
        LRESULT code = DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTARROWS;
        const auto* key = asPointer<MSG>(lParam);
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            runGridCommand(grid, kGridOpen);
            return 0;
        }
        if (isMoveKey(wParam)) {
            forgetHotItem(grid.tips);  // the cells may scroll under the mouse
            return moveOrClick(grid, window, message, wParam, lParam);
        }
        break;
    case WM_LBUTTONDOWN: return moveOrClick(grid, window, message, wParam, lParam);
    case WM_SYSKEYDOWN:
        if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
            showGridMenu(grid, {-1, -1});
            return 0;
        }
        break;
    case WM_CONTEXTMENU: showGridMenu(grid, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_COMMAND:
        if (runGridCommand(grid, LOWORD(wParam))) return 0;
        break;
    case WM_NOTIFY:
        if (answerItemTip(grid.tips, *asPointer<NMHDR>(lParam))) return 0;
        break;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL: forgetHotItem(grid.tips); break;
    case WMU_THUMBNAIL_MADE: takeCell(grid, std::unique_ptr<MadeThumbnail>(asPointer<MadeThumbnail>(lParam))); return 0;
    case WMU_THUMBNAIL_NOTICE: {
        const std::unique_ptr<std::string> notice(asPointer<std::string>(lParam));
        if (grid.host.status) grid.host.status(toWide(*notice));
        return 0;
    }
    case WMU_GRID_WANT: askForCells(grid); return 0;
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, gridProc, kGridSubclassId);
        grid.tips.tooltip = nullptr;
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK gridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    ThumbnailGrid& grid = *reinterpret_cast<ThumbnailGrid*>(data);
    // A failure the user must see goes to the status line; the grid goes on.
    try {
        return handleGrid(grid, window, message, wParam, lParam);
    } catch (const std::exception& e) {
        if (grid.host.status) grid.host.status(toWide(std::string_view(e.what())));
    }
    return 0;
}

}  // namespace

std::unique_ptr<ThumbnailGrid> createThumbnailGrid(HWND parent, HFONT font, int dpi, const std::string& indexPath, GridHost host) {
    auto grid = std::make_unique<ThumbnailGrid>();
    grid->host = std::move(host);
    grid->dpi = dpi;
    grid->font = font;
    grid->indexPath = indexPath;
    const ControlDef def{kIdArchiveGrid, WC_LISTVIEWW, L"",
                         WS_TABSTOP | LVS_ICON | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE, WS_EX_CLIENTEDGE};
    grid->list = createChildControl(parent, def, font);
    ShowWindow(grid->list, SW_HIDE);
    ListView_SetExtendedListViewStyle(grid->list, LVS_EX_DOUBLEBUFFER);
    sizeCells(*grid);
    SetWindowSubclass(grid->list, gridProc, kGridSubclassId, reinterpret_cast<DWORD_PTR>(grid.get()));
    addTooltip(*grid);
    HWND list = grid->list;
    grid->cache = openThumbnailCache(thumbnailCachePath(indexPath), [list](const std::string& notice) {
        // Said in the status line once the window has shown its results.
        auto text = std::make_unique<std::string>(notice);
        if (PostMessageW(list, WMU_THUMBNAIL_NOTICE, 0, reinterpret_cast<LPARAM>(text.get()))) text.release();
    });
    startWorkers(*grid);
    return grid;
}

HWND gridWindow(const ThumbnailGrid& grid) { return grid.list; }

void setGridWorkerHook(std::function<void()> hook) { workerHook() = std::move(hook); }

RowPlace gridPlace(const ThumbnailGrid& grid) {
    RowPlace place;
    place.focused = ListView_GetNextItem(grid.list, -1, LVNI_FOCUSED);
    for (int i = ListView_GetNextItem(grid.list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(grid.list, i, LVNI_SELECTED)) {
        place.selected.push_back(i);
    }
    if (const std::optional<std::pair<int, int>> shown = visibleCells(grid)) {
        RECT cell{};
        if (ListView_GetItemRect(grid.list, shown->first, &cell, LVIR_BOUNDS)) {
            place.top = shown->first;
            place.topOffset = cell.top;
        }
    }
    return place;
}

void showGridResults(ThumbnailGrid& grid, int count, const RowPlace& place) {
    forgetHotItem(grid.tips);  // the cell under the mouse may show another image now
    SendMessageW(grid.list, WM_SETREDRAW, FALSE, 0);
    ListView_SetItemCountEx(grid.list, count, LVSICF_NOSCROLL);
    placeNewCells(grid, count);
    clearSelection(grid.list);
    for (int index : place.selected) {
        if (index < count) ListView_SetItemState(grid.list, index, LVIS_SELECTED, LVIS_SELECTED);
    }
    const bool focused = place.focused >= 0 && place.focused < count;
    if (focused) ListView_SetItemState(grid.list, place.focused, LVIS_FOCUSED, LVIS_FOCUSED);
    // Drawn again before it scrolls: Wine's list view keeps the old scroll
    // range while its drawing is off, and would stop the scroll short.
    SendMessageW(grid.list, WM_SETREDRAW, TRUE, 0);
    RECT top{};
    if (place.top >= 0 && place.top < count && ListView_GetItemRect(grid.list, place.top, &top, LVIR_BOUNDS)) {
        // The row of the first cell shown goes back to where it was.
        if (top.top != place.topOffset) ListView_Scroll(grid.list, 0, top.top - place.topOffset);
    } else {
        ListView_EnsureVisible(grid.list, focused ? place.focused : 0, FALSE);
    }
    const std::optional<std::pair<int, int>> shown = visibleCells(grid);
    grid.lastFirst = shown ? shown->first : 0;
    grid.anchor = focused ? place.focused : -1;
    InvalidateRect(grid.list, nullptr, FALSE);
}

void refreshGridPictures(ThumbnailGrid& grid) { InvalidateRect(grid.list, nullptr, FALSE); }

LRESULT onGridNotify(ThumbnailGrid& grid, NMHDR& header) {
    switch (header.code) {
    case NM_CUSTOMDRAW: {
        auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(header);
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
            if (!grid.wantPosted) grid.wantPosted = PostMessageW(grid.list, WMU_GRID_WANT, 0, 0);
            return CDRF_NOTIFYITEMDRAW;
        }
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            paintGridCell(grid, draw);
            return CDRF_SKIPDEFAULT;
        }
        return CDRF_DODEFAULT;
    }
    case LVN_GETDISPINFOW: {
        auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
        const SearchHit* hit = grid.host.hit ? grid.host.hit(info.item.iItem) : nullptr;
        if ((info.item.mask & LVIF_TEXT) && hit) {
            grid.itemText = gridFileName(*hit);
            info.item.pszText = const_cast<wchar_t*>(wide(grid.itemText));
        }
        if (info.item.mask & LVIF_IMAGE) info.item.iImage = I_IMAGENONE;
        return 0;
    }
    case NM_DBLCLK: {
        const int index = reinterpret_cast<NMITEMACTIVATE&>(header).iItem;
        if (index >= 0 && grid.host.open) grid.host.open(index);
        return 0;
    }
    }
    return 0;
}

void setGridDpi(ThumbnailGrid& grid, int dpi, HFONT font) {
    grid.dpi = dpi;
    grid.font = font;
    grid.cells.clear();  // fitted to the old square
    SendMessageW(grid.list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    sizeCells(grid);
    setItemTipsWidth(grid.tips, scaled(kTipWidth, dpi));
    forgetHotItem(grid.tips);
    InvalidateRect(grid.list, nullptr, FALSE);
}

void placeGrid(ThumbnailGrid& grid, const RECT& rect) {
    // Wine's icon view, sized with its drawing on, moves its cells one at a
    // time and invalidates each one's old and new places, a round trip to
    // the window server apiece: seconds at 100,000 results. Sized with its
    // drawing off it lays nothing out until the drawing is turned on again,
    // and then the same way; arranged while the drawing is off, the cells
    // move with nothing invalidated, and turning it on finds every cell in
    // its place and invalidates the view once. The grid must be shown:
    // turning the drawing on makes a hidden window visible on Windows.
    SendMessageW(grid.list, WM_SETREDRAW, FALSE, 0);
    SetWindowPos(grid.list, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ListView_Arrange(grid.list, LVA_DEFAULT);
    SendMessageW(grid.list, WM_SETREDRAW, TRUE, 0);
    forgetHotItem(grid.tips);  // the cells may have moved under the mouse
    InvalidateRect(grid.list, nullptr, TRUE);
}

void pruneGridCache(ThumbnailGrid& grid) {
    // On a thread of its own: a whole index is compared.
    std::shared_ptr<ThumbnailCache> cache = grid.cache;
    std::string indexPath = grid.indexPath;
    if (grid.pruner.joinable()) grid.pruner.join();
    grid.pruner = std::thread([cache, indexPath] {
        try {
            pruneThumbnails(*cache, indexPath);
        } catch (const std::runtime_error&) {
            // The next update tries again.
        }
    });
    grid.cells.clear();
    InvalidateRect(grid.list, nullptr, FALSE);
}

void closeThumbnailGrid(ThumbnailGrid& grid) {
    if (grid.pool) grid.pool->stop();
    if (grid.pruner.joinable()) grid.pruner.join();
    drainPosted(grid);
}

}  // namespace viewer
