// The grid's context menu, built from one table: "開く" and
// "プロンプトをコピー" act on the focused cell, "フォルダーを開く" shows it
// selected in Explorer, "パスをコピー" copies every selected path, one a line,
// and "比較" compares the two selected images in a compare window.
#include <shlobj.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "archive/wtf8.h"
#include "archive_ui/thumbnail_grid_state.h"
#include "core/clipboard.h"
#include "core/gdi_handles.h"
#include "archive/indexer.h"
#include "core/text.h"
#include "core/win_text.h"

namespace viewer {

namespace {

ShowInFolderHandler& showInFolderHandler() {
    static ShowInFolderHandler handler;
    return handler;
}

struct IdListFree {
    void operator()(ITEMIDLIST_ABSOLUTE* list) const { ILFree(list); }
};

// Explorer is given the file's ID list: no command line is built from a path.
void showInExplorer(const std::u16string& path) {
    std::unique_ptr<ITEMIDLIST_ABSOLUTE, IdListFree> item(ILCreateFromPathW(wide(path)));
    if (!item || FAILED(SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0))) {
        throw std::runtime_error("フォルダーを開けません: " + toUtf8(path));
    }
}

int focusedCell(const ThumbnailGrid& grid) { return ListView_GetNextItem(grid.list, -1, LVNI_FOCUSED); }

const SearchHit* focusedHit(const ThumbnailGrid& grid) {
    const int index = focusedCell(grid);
    return index >= 0 && grid.host.hit ? grid.host.hit(index) : nullptr;
}

void say(const ThumbnailGrid& grid, const std::u16string& text) {
    if (grid.host.status) grid.host.status(text);
}

bool hasFocused(const ThumbnailGrid& grid) { return focusedHit(grid) != nullptr; }
bool hasPrompt(const ThumbnailGrid& grid) {
    return hasFocused(grid) && grid.host.prompt && !grid.host.prompt(focusedCell(grid)).empty();
}
bool hasSelection(const ThumbnailGrid& grid) { return ListView_GetNextItem(grid.list, -1, LVNI_SELECTED) >= 0; }

void openFocused(ThumbnailGrid& grid) {
    if (hasFocused(grid) && grid.host.open) grid.host.open(focusedCell(grid));
}

void copyPrompt(ThumbnailGrid& grid) {
    if (!hasPrompt(grid)) return;
    placeOnClipboard(grid.list, grid.host.prompt(focusedCell(grid)));
    say(grid, u"プロンプトをコピーしました。");
}

void showFocusedInFolder(ThumbnailGrid& grid) {
    const SearchHit* hit = focusedHit(grid);
    if (!hit) return;
    const std::u16string path = fromWtf8(hit->path);
    if (showInFolderHandler()) showInFolderHandler()(path);
    else showInExplorer(path);
}

void copyPaths(ThumbnailGrid& grid) {
    std::u16string text;
    std::size_t count = 0;
    for (int i = ListView_GetNextItem(grid.list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(grid.list, i, LVNI_SELECTED)) {
        const SearchHit* hit = grid.host.hit ? grid.host.hit(i) : nullptr;
        if (!hit) continue;
        if (count++) text += u"\r\n";
        text += fromWtf8(hit->path);
    }
    if (!count) return;
    placeOnClipboard(grid.list, text);
    say(grid, count == 1 ? u"パスをコピーしました。" : u"パスを " + toWide(groupedNumber(count)) + u" 件コピーしました。");
}

// The selected cells in result order, at most `most` of them.
std::vector<int> selectedCells(const ThumbnailGrid& grid, std::size_t most) {
    std::vector<int> cells;
    for (int i = ListView_GetNextItem(grid.list, -1, LVNI_SELECTED); i >= 0 && cells.size() < most;
         i = ListView_GetNextItem(grid.list, i, LVNI_SELECTED)) {
        cells.push_back(i);
    }
    return cells;
}

bool hasTwoSelected(const ThumbnailGrid& grid) { return grid.host.compare && selectedCells(grid, 3).size() == 2; }

void compareSelected(ThumbnailGrid& grid) {
    const std::vector<int> cells = selectedCells(grid, 3);
    if (cells.size() != 2 || !grid.host.hit) return;
    const SearchHit* a = grid.host.hit(cells[0]);
    const SearchHit* b = grid.host.hit(cells[1]);
    if (a && b) grid.host.compare(fromWtf8(a->path), fromWtf8(b->path));
}

struct GridCommand {
    int id;
    const wchar_t* text;
    bool (*enabled)(const ThumbnailGrid&);
    void (*run)(ThumbnailGrid&);
};

// The menu, top to bottom; a command added here is in the menu and taken as
// WM_COMMAND by the grid.
constexpr GridCommand kGridCommands[] = {
    {kGridOpen, L"開く", hasFocused, openFocused},
    {kGridCopyPrompt, L"プロンプトをコピー", hasPrompt, copyPrompt},
    {kGridShowInFolder, L"フォルダーを開く", hasFocused, showFocusedInFolder},
    {kGridCopyPaths, L"パスをコピー", hasSelection, copyPaths},
    {kGridCompare, L"比較", hasTwoSelected, compareSelected},
};

}  // namespace

void setShowInFolderHandler(ShowInFolderHandler handler) { showInFolderHandler() = std::move(handler); }

void showGridMenu(ThumbnailGrid& grid, POINT at) {
    if (at.x == -1 && at.y == -1) {
        RECT cell{};
        const int index = focusedCell(grid);
        if (index >= 0 && ListView_GetItemRect(grid.list, index, &cell, LVIR_BOUNDS)) at = {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        ClientToScreen(grid.list, &at);
    }
    // A tip up over the cell would stay above the menu opened there (Wine
    // keeps it so; a key is not relayed to the tooltip to take it down).
    forgetHotItem(grid.tips);
    UniqueMenu menu(CreatePopupMenu());
    for (const GridCommand& command : kGridCommands) {
        AppendMenuW(menu.get(), MF_STRING | (command.enabled(grid) ? 0 : MF_GRAYED), static_cast<UINT_PTR>(command.id), command.text);
    }
    const int chosen = static_cast<int>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, grid.list, nullptr));
    if (chosen) runGridCommand(grid, chosen);
}

bool runGridCommand(ThumbnailGrid& grid, int id) {
    for (const GridCommand& command : kGridCommands) {
        if (command.id != id) continue;
        if (command.enabled(grid)) command.run(grid);
        return true;
    }
    return false;
}

}  // namespace viewer
