// The archive window's grid with the real main window: cells painted with
// their pictures, the keyboard, the menu's commands, thumbnails kept in the
// cache beside the index (a second opening decodes nothing, a changed file
// is made again, a damaged cache made anew), closing while they are made and
// an image that cannot be shown.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <thread>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "app/control_ids.h"
#include "app/main_window.h"
#include "archive/archive_db.h"
#include "archive/indexer.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "archive_ui/thumbnail_grid.h"
#include "core/dpi.h"
#include "core/text.h"
#include "core/win_text.h"
#include "testing/fixture_writers.h"
#include "testing/harness.h"
#include "tests/app/real_mouse.h"
#include "tests/imaging/image_fixtures.h"
#include "thumbnails/make_thumbnail.h"
#include "thumbnails/thumbnail_cache.h"
#include "thumbnails/thumbnail_cache_path.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
};

// A 120 x 180 PNG (or another 2:3 size), its top half one colour and its
// bottom half another, carrying a WebUI text with the prompt given (none when empty).
Bytes twoColourPng(Rgb top, Rgb bottom, const std::string& prompt, std::uint32_t kWidth = 120) {
    const std::uint32_t kHeight = kWidth * 3 / 2;
    Bytes rgba;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        const Rgb c = y < kHeight / 2 ? top : bottom;
        for (std::uint32_t x = 0; x < kWidth; ++x) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    }
    Bytes png = test::rgbaPng(kWidth, kHeight, rgba);
    if (prompt.empty()) return png;
    // The text chunk goes right after IHDR (8-byte signature, 25-byte IHDR).
    const Bytes text = fixtures::iTXt("parameters", prompt + "\nNegative prompt: lowres\nSteps: 20, Seed: 1");
    png.insert(png.begin() + 33, text.begin(), text.end());
    return png;
}

constexpr Rgb kRed{230, 20, 20};
constexpr Rgb kBlue{20, 20, 230};
constexpr Rgb kGreen{20, 200, 20};

bool closeTo(COLORREF pixel, Rgb want) {
    return std::abs(GetRValue(pixel) - want.r) < 40 && std::abs(GetGValue(pixel) - want.g) < 40 &&
           std::abs(GetBValue(pixel) - want.b) < 40;
}

class ArchiveGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = test::startMainWindow(dir_);
        ASSERT_NE(window_, nullptr);
        state_ = mainWindowStateOf(window_);
        indexPath_ = toWtf8(dir_.file(u"archive.sqlite"));
    }
    void TearDown() override {
        setShowInFolderHandler(nullptr);
        setGridPaintHook(nullptr);
        setGridWorkerHook(nullptr);
        if (HWND archive = openArchiveWindow()) DestroyWindow(archive);
        EXPECT_TRUE(test::closeMainWindow());
    }

    std::u16string write(const std::string& name, const Bytes& bytes) {
        fs::create_directories(dir_.path() / "pics");
        dir_.write(fs::path("pics") / name, bytes);
        return dir_.file(u"pics/" + toWide(name));
    }
    void index() {
        ArchiveDb db = openArchiveForIndex(indexPath_, nullptr);
        const std::string paths[] = {toWtf8((dir_.path() / "pics").u16string())};
        IndexOptions options;
        options.threads = 2;
        indexArchive(db, paths, options);
    }
    void open() {
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
        ASSERT_NE(archive(), nullptr);
        test::pumpFor(20ms);
    }
    void close() {
        SendMessageW(archive(), WM_CLOSE, 0, 0);
        ASSERT_EQ(archive(), nullptr);
    }

    HWND archive() const { return FindWindowW(kArchiveWindowClass, nullptr); }
    HWND grid() const { return GetDlgItem(archive(), kIdArchiveGrid); }
    std::u16string status() const { return windowText(GetDlgItem(archive(), kIdArchiveStatus)); }
    int focused() const { return ListView_GetNextItem(grid(), -1, LVNI_FOCUSED); }
    std::u16string nameAt(int index) const {
        wchar_t buffer[260] = {};
        ListView_GetItemText(grid(), index, 0, buffer, 260);
        return fromWide(buffer);
    }
    int indexOf(const std::u16string& name) const {
        for (int i = 0; i < ListView_GetItemCount(grid()); ++i) {
            if (nameAt(i) == name) return i;
        }
        return -1;
    }

    // The grid painted into a bitmap of ours, as it paints the screen; the
    // colour at a fraction of the height (and of the width) of cell `index`'s
    // square at `dpi` (the grid's own when 0).
    COLORREF sample(int index, double down, int dpi = 0, double across = 0.5) const {
        RECT client{};
        GetClientRect(grid(), &client);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SendMessageW(grid(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        RECT cell{};
        ListView_GetItemRect(grid(), index, &cell, LVIR_BOUNDS);
        if (dpi == 0) dpi = static_cast<int>(GetDpiForWindow(grid()));
        const int side = scaled(kGridPicture, dpi);
        const int left = (cell.left + cell.right) / 2 - side / 2;
        const COLORREF pixel = GetPixel(dc, left + static_cast<int>(side * across), cell.top + scaled(6, dpi) + static_cast<int>(side * down));
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return pixel;
    }
    bool showsPicture(int index, Rgb top, Rgb bottom) const { return closeTo(sample(index, 0.25), top) && closeTo(sample(index, 0.75), bottom); }
    bool waitForPicture(int index, Rgb top, Rgb bottom) {
        return test::pumpUntil([&] { return showsPicture(index, top, bottom); }, 20s);
    }

    test::TempDir dir_;
    HWND window_ = nullptr;
    MainWindowState* state_ = nullptr;
    std::string indexPath_;
};

TEST_F(ArchiveGridTest, CellsArePaintedWithTheirPicturesAndASecondOpeningDecodesNone) {
    write("red-blue.png", twoColourPng(kRed, kBlue, "lantern"));
    write("green-red.png", twoColourPng(kGreen, kRed, "cat"));
    write("broken.png", fixtures::bytesOf("\x89PNG\r\n\x1a\n but nothing after"));
    index();
    const std::uint64_t before = thumbnailDecodes();
    open();
    EXPECT_TRUE(IsWindowVisible(grid()));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(archive(), kIdArchiveResults)));
    ASSERT_EQ(ListView_GetItemCount(grid()), 3);
    EXPECT_TRUE(waitForPicture(indexOf(u"red-blue.png"), kRed, kBlue));
    EXPECT_TRUE(waitForPicture(indexOf(u"green-red.png"), kGreen, kRed));
    // The one that cannot be decoded: its neutral square, not a picture.
    const int broken = indexOf(u"broken.png");
    EXPECT_TRUE(test::pumpUntil([&] { return thumbnailDecodes() - before == 3; }));
    test::pumpFor(100ms);
    EXPECT_TRUE(closeTo(sample(broken, 0.25), {245, 245, 245})) << std::hex << sample(broken, 0.25);
    close();

    // The same window again: every cell from the cache, the broken one included.
    open();
    EXPECT_TRUE(waitForPicture(indexOf(u"red-blue.png"), kRed, kBlue));
    EXPECT_TRUE(waitForPicture(indexOf(u"green-red.png"), kGreen, kRed));
    test::pumpFor(200ms);
    EXPECT_EQ(thumbnailDecodes() - before, 3u);
}

TEST_F(ArchiveGridTest, EveryCellOnScreenGetsItsPictureAsTheOthersArrive) {
    // More cells than workers: each picture that arrives repaints its cell
    // alone, and the cells still wanted must stay wanted.
    for (int i = 0; i < 60; ++i) write("img" + std::to_string(i) + ".png", twoColourPng(kRed, kBlue, "p"));
    index();
    std::set<int> complete;
    setGridPaintHook([&](int index, bool done) {
        if (done) complete.insert(index);
    });
    open();
    SetWindowPos(archive(), nullptr, 0, 0, 1500, 1100, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(grid(), &client);
    std::set<int> shown;
    for (int i = 0; i < ListView_GetItemCount(grid()); ++i) {
        RECT cell{};
        if (ListView_GetItemRect(grid(), i, &cell, LVIR_BOUNDS) && cell.top < client.bottom && cell.bottom > 0) shown.insert(i);
    }
    ASSERT_GT(shown.size(), 16u);
    const bool all = test::pumpUntil([&] { return std::includes(complete.begin(), complete.end(), shown.begin(), shown.end()); }, 15s);
    setGridPaintHook(nullptr);
    EXPECT_TRUE(all) << complete.size() << " of " << shown.size() << " cells on screen painted with their picture";
}

TEST_F(ArchiveGridTest, TheTwoButtonsSwitchTheViewAndTheChoiceIsKeptForTheNextOpening) {
    for (int i = 0; i < 3; ++i) write("img" + std::to_string(i) + ".png", twoColourPng(kRed, kBlue, "p"));
    index();
    open();
    HWND list = GetDlgItem(archive(), kIdArchiveResults);
    EXPECT_EQ(SendMessageW(GetDlgItem(archive(), kIdArchiveThumbnailView), BM_GETCHECK, 0, 0), BST_CHECKED);
    ListView_SetItemState(grid(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(grid(), 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(GetDlgItem(archive(), kIdArchiveListView), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_FALSE(IsWindowVisible(grid()));
    EXPECT_EQ(SendMessageW(GetDlgItem(archive(), kIdArchiveListView), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(GetDlgItem(archive(), kIdArchiveThumbnailView), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 2) << "the selection goes with the results";
    close();
    open();
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(archive(), kIdArchiveResults))) << "the list, as chosen";
    EXPECT_FALSE(IsWindowVisible(grid()));
    SendMessageW(GetDlgItem(archive(), kIdArchiveThumbnailView), BM_CLICK, 0, 0);
    close();
    open();
    EXPECT_TRUE(IsWindowVisible(grid()));
}

TEST_F(ArchiveGridTest, TheKeyboardMovesAsInExplorerAndEnterOpensTheFocusedImage) {
    for (int i = 0; i < 6; ++i) write("img" + std::to_string(i) + ".png", twoColourPng(kRed, kBlue, "picture " + std::to_string(i)));
    index();
    open();
    SetFocus(grid());
    EXPECT_TRUE(SendMessageW(grid(), WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);
    ASSERT_EQ(focused(), 0);
    test::pressKey(VK_RIGHT, false, false, false, grid());
    EXPECT_EQ(focused(), 1);
    // The status line names the focused image's whole path.
    EXPECT_NE(status().find(dir_.file(u"pics/" + nameAt(1))), std::u16string::npos) << toUtf8(status());
    test::pressKey(VK_END, false, false, false, grid());
    EXPECT_EQ(focused(), 5);
    test::pressKey(VK_HOME, false, false, false, grid());
    EXPECT_EQ(focused(), 0);
    // Shift+arrows select several.
    test::pressKey(VK_RIGHT, false, true, false, grid());
    std::string selected;
    for (int i = ListView_GetNextItem(grid(), -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(grid(), i, LVNI_SELECTED)) selected += std::to_string(i) + " ";
    EXPECT_EQ(selected, "0 1 ");

    // Enter under the window's dialog navigation opens, as a file opened by hand.
    test::pressKey(VK_RIGHT, false, false, false, grid());
    const std::u16string wanted = dir_.file(u"pics/" + nameAt(focused()));
    test::pressKey(VK_RETURN, false, false, false, grid());
    EXPECT_TRUE(test::pumpUntil([&] { return state_->currentImagePath == wanted && !state_->isLoading; }));
    EXPECT_TRUE(IsWindow(archive())) << "the archive window stays open";
}

TEST_F(ArchiveGridTest, TheMenusCommandsActOnTheFocusedCellAndCopyEverySelectedPath) {
    const std::u16string withPrompt = write("a.png", twoColourPng(kRed, kBlue, "silver hair, lantern"));
    const std::u16string without = write("b.png", twoColourPng(kRed, kBlue, ""));
    index();
    open();
    const int a = indexOf(u"a.png");
    const int b = indexOf(u"b.png");
    auto focus = [&](int index) {
        ListView_SetItemState(grid(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetItemState(grid(), index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    };
    focus(a);
    SendMessageW(grid(), WM_COMMAND, kGridCopyPrompt, 0);
    EXPECT_EQ(test::clipboardText(), u"silver hair, lantern");
    // No prompt: the command does nothing (its menu entry is disabled).
    focus(b);
    SendMessageW(grid(), WM_COMMAND, kGridCopyPrompt, 0);
    EXPECT_EQ(test::clipboardText(), u"silver hair, lantern");

    std::u16string shown;
    setShowInFolderHandler([&](const std::u16string& path) { shown = path; });
    SendMessageW(grid(), WM_COMMAND, kGridShowInFolder, 0);
    EXPECT_EQ(shown, without);

    ListView_SetItemState(grid(), a, LVIS_SELECTED, LVIS_SELECTED);
    SendMessageW(grid(), WM_COMMAND, kGridCopyPaths, 0);
    const std::u16string first = std::min(a, b) == a ? withPrompt : without;
    const std::u16string second = std::min(a, b) == a ? without : withPrompt;
    EXPECT_EQ(test::clipboardText(), first + u"\r\n" + second);
    EXPECT_EQ(status(), u"パスを 2 件コピーしました。");

    focus(a);
    SendMessageW(grid(), WM_COMMAND, kGridOpen, 0);
    EXPECT_TRUE(test::pumpUntil([&] { return state_->currentImagePath == withPrompt && !state_->isLoading; }));
}

// The real mouse over a cell, then over another: each its own tip.
TEST_F(ArchiveGridTest, HoveringACellShowsItsGeneratorTheStartOfItsPromptAndItsWholePath) {
    const std::string prompt = std::string(190, 'a') + " silver hair, lantern light";
    const std::u16string path = write("long.png", twoColourPng(kRed, kBlue, prompt));
    const std::u16string other = write("none.png", twoColourPng(kRed, kBlue, ""));
    index();
    open();
    SetForegroundWindow(archive());
    for (const std::u16string& name : {u"long.png", u"none.png", u"long.png"}) {
        SCOPED_TRACE(toUtf8(name));
        RECT cell{};
        ListView_GetItemRect(grid(), indexOf(name), &cell, LVIR_BOUNDS);
        test::moveMouseTo(grid(), {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
        const std::u16string tip = test::shownTip(grid());
        if (name == u"long.png") EXPECT_EQ(tip, u"Stable Diffusion WebUI\r\n" + toWide(prompt.substr(0, 200)) + u"…\r\n" + path);
        else EXPECT_EQ(tip, u"（生成情報なし）\r\n" + other) << "no information: no prompt line";
    }
}

// An update refreshes the results; the user stays where they were, by path,
// in either view: the focused image and the first row shown, whether they are
// among the first page of rows or come only with the rest, and though a new
// image puts every other one a row further.
TEST_F(ArchiveGridTest, AnUpdateKeepsTheFocusedImageAndTheScrollInEitherView) {
    constexpr int kImages = 260;  // more than the rows shown before the rest arrive
    for (int i = 0; i < kImages; ++i) write("img" + std::to_string(1000 + i) + ".png", twoColourPng(kRed, kBlue, "p"));
    index();
    open();
    const auto settled = [] { return test::pumpUntil([] { return archiveSearchProgress().all; }); };
    ASSERT_TRUE(settled());
    HWND list = GetDlgItem(archive(), kIdArchiveResults);
    const auto name = [&](HWND view, int index) {
        wchar_t buffer[260] = {};
        ListView_GetItemText(view, index, 0, buffer, 260);
        return fromWide(buffer);
    };
    // The first row at least partly in view, and where its top is.
    const auto firstShown = [](HWND view) {
        for (int i = 0; i < ListView_GetItemCount(view); ++i) {
            RECT r{};
            if (ListView_GetItemRect(view, i, &r, LVIR_BOUNDS) && r.bottom > 0) return std::make_pair(i, static_cast<int>(r.top));
        }
        return std::make_pair(-1, 0);
    };
    int added = 0;
    struct Case {
        const char* view;
        int focus;  // a row of the first page, or one that comes only with the rest
    };
    for (const Case& c : {Case{"grid", 21}, Case{"grid", 230}, Case{"list", 70}, Case{"list", 240}}) {
        SCOPED_TRACE(std::string(c.view) + " row " + std::to_string(c.focus));
        const bool inGrid = std::string_view(c.view) == "grid";
        SendMessageW(GetDlgItem(archive(), inGrid ? kIdArchiveThumbnailView : kIdArchiveListView), BM_CLICK, 0, 0);
        HWND view = inGrid ? grid() : list;
        ASSERT_TRUE(IsWindowVisible(view));
        ListView_SetItemState(view, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetItemState(view, c.focus, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(view, c.focus, FALSE);
        test::pumpFor(20ms);
        const std::u16string focusedName = name(view, c.focus);
        const auto [top, topY] = firstShown(view);
        ASSERT_GT(top, 0) << "scrolled down";
        const std::u16string topName = name(view, top);

        // A newer image comes first: every other row moves one further.
        const std::string added_name = "new" + std::to_string(added++) + ".png";
        write(added_name, twoColourPng(kGreen, kGreen, "p"));
        fs::last_write_time(dir_.path() / "pics" / added_name, fs::file_time_type::clock::now() + std::chrono::hours(added));
        SendMessageW(GetDlgItem(archive(), kIdArchiveUpdate), BM_CLICK, 0, 0);
        ASSERT_TRUE(test::pumpUntil([&] { return status().rfind(u"追加 1 件", 0) == 0; }, 30s)) << toUtf8(status());
        ASSERT_TRUE(settled());
        ASSERT_EQ(ListView_GetItemCount(view), kImages + added);

        const int nowFocused = ListView_GetNextItem(view, -1, inGrid ? LVNI_FOCUSED : LVNI_SELECTED);
        EXPECT_EQ(name(view, nowFocused), focusedName) << "at " << nowFocused;
        EXPECT_EQ(nowFocused, c.focus + 1);
        EXPECT_EQ(ListView_GetNextItem(view, -1, LVNI_SELECTED), nowFocused) << "the one image selected, as before";
        EXPECT_EQ(ListView_GetNextItem(view, nowFocused, LVNI_SELECTED), -1);
        const auto [nowTop, nowTopY] = firstShown(view);
        if (inGrid) {
            // The row that held the first cell shown is where it was.
            RECT kept{};
            const int index = indexOf(topName);
            ASSERT_GE(index, 0);
            ListView_GetItemRect(view, index, &kept, LVIR_BOUNDS);
            EXPECT_EQ(kept.top, topY) << toUtf8(topName) << " first shown at " << top << ", now at " << index;
        } else {
            EXPECT_EQ(name(view, nowTop), topName);
            EXPECT_EQ(nowTopY, topY);
        }
    }
}

// At another DPI a cell is 160 DIP again and its picture is fitted to it
// anew from the stored thumbnail, also for the cells being made when the DPI
// changed; no image is decoded twice for it.
TEST_F(ArchiveGridTest, ADpiChangeRefitsEveryCellToItsSquareAtTheNewDpi) {
    constexpr int kImages = 4;
    // Tall enough to fill a square at 150 %: a smaller image is shown at its own size.
    for (int i = 0; i < kImages; ++i) write("img" + std::to_string(i) + ".png", twoColourPng(kRed, kBlue, "p", 400));
    index();
    // The workers are held at their first cells until the DPI has changed.
    std::atomic<int> held{0};
    std::atomic<bool> go{false};
    setGridWorkerHook([&] {
        ++held;
        while (!go) std::this_thread::sleep_for(1ms);
    });
    const std::uint64_t before = thumbnailDecodes();
    open();
    const HFONT oldFont = reinterpret_cast<HFONT>(SendMessageW(grid(), WM_GETFONT, 0, 0));
    ASSERT_TRUE(test::pumpUntil([&] { return held >= kImages; }));

    // The picture fills its square's height at exactly that DPI (a 2:3 image
    // in a square): its first and last lines, and its sides at a sixth and
    // five sixths of the square, which a picture fitted at another DPI misses.
    const auto fitted = [&](int index, int dpi) {
        return closeTo(sample(index, 0.01, dpi), kRed) && closeTo(sample(index, 0.99, dpi), kBlue) &&
               closeTo(sample(index, 0.25, dpi, 0.18), kRed) && closeTo(sample(index, 0.75, dpi, 0.82), kBlue) &&
               !closeTo(sample(index, 0.25, dpi, 0.14), kRed);
    };
    for (const int dpi : {144, 96}) {
        SCOPED_TRACE(dpi);
        RECT suggested{0, 0, 1580, 1100};  // room for every cell at 150 %
        // Painted whole by the grid's own paints at the new DPI (a sample below paints it too).
        std::set<int> complete;
        setGridPaintHook([&](int index, bool done) {
            if (done) complete.insert(index);
        });
        SendMessageW(archive(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        // The grid asks for its cells at the new size while those of the old are still being made.
        UpdateWindow(grid());
        test::pumpFor(50ms);
        go = true;
        EXPECT_TRUE(test::pumpUntil([&] { return complete.size() == kImages; }, 5s)) << complete.size() << " cells painted whole";
        setGridPaintHook(nullptr);
        const DWORD spacing = ListView_GetItemSpacing(grid(), FALSE);
        EXPECT_GE(static_cast<int>(LOWORD(spacing)), scaled(kGridPicture, dpi));
        EXPECT_LT(static_cast<int>(LOWORD(spacing)), scaled(kGridPicture + 40, dpi));
        RECT cell{};
        ListView_GetItemRect(grid(), 0, &cell, LVIR_BOUNDS);
        EXPECT_GE(cell.right - cell.left, scaled(kGridPicture, dpi)) << "the square fits its cell";
        for (int i = 0; i < kImages; ++i) {
            EXPECT_TRUE(test::pumpUntil([&] { return fitted(i, dpi); }, 10s))
                << "cell " << i << ": " << std::hex << sample(i, 0.01, dpi) << " " << sample(i, 0.99, dpi) << " "
                << sample(i, 0.25, dpi, 0.18) << " " << sample(i, 0.25, dpi, 0.14);
        }
    }
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessageW(grid(), WM_GETFONT, 0, 0)), oldFont) << "the names in the new DPI's font";
    test::pumpFor(100ms);
    EXPECT_EQ(thumbnailDecodes() - before, static_cast<std::uint64_t>(kImages)) << "each image decoded once";
    close();  // its workers call the hook, which is this test's
}

// The menu as a user reaches it, by a real right-click on a selected cell or
// by Shift+F10 on the keyboard, its entry chosen with the keyboard.
TEST_F(ArchiveGridTest, ARealRightClickOrShiftF10OpensTheMenuOfTheSelectedCells) {
    const std::u16string a = write("a.png", twoColourPng(kRed, kBlue, "silver hair, lantern"));
    const std::u16string b = write("b.png", twoColourPng(kRed, kBlue, ""));
    index();
    open();
    SetForegroundWindow(archive());
    const int ia = indexOf(u"a.png");
    const int ib = indexOf(u"b.png");
    RECT cell{};
    ListView_GetItemRect(grid(), ib, &cell, LVIR_BOUNDS);
    const std::u16string first = std::min(ia, ib) == ia ? a : b;
    const std::u16string second = std::min(ia, ib) == ia ? b : a;

    const auto rightClick = [&] {
        test::moveMouseTo(grid(), {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
        test::clickButton(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    };
    const auto shiftF10 = [] {
        INPUT keys[4]{};
        for (INPUT& key : keys) key.type = INPUT_KEYBOARD;
        keys[0].ki.wVk = keys[3].ki.wVk = VK_SHIFT;
        keys[1].ki.wVk = keys[2].ki.wVk = VK_F10;
        keys[2].ki.dwFlags = keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(4, keys, sizeof(INPUT));
    };
    const std::pair<const char*, std::function<void()>> ways[] = {{"right-click", rightClick}, {"Shift+F10", shiftF10}};
    for (const auto& [way, openMenu] : ways) {
        SCOPED_TRACE(way);
        // Both selected, b focused: the menu keeps them.
        ListView_SetItemState(grid(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetItemState(grid(), ia, LVIS_SELECTED, LVIS_SELECTED);
        ListView_SetItemState(grid(), ib, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        SetFocus(grid());
        SetWindowTextW(GetDlgItem(archive(), kIdArchiveStatus), L"");
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        test::MenuPicker picker(3);  // "パスをコピー"
        openMenu();
        ASSERT_TRUE(test::pumpUntil([&] { return picker.picked() && status().find(u"コピー") != std::u16string::npos; }))
            << toUtf8(status());
        std::u16string menu;
        for (const auto& entry : picker.entries()) menu += entry.text + (entry.enabled ? u"+ " : u"- ");
        EXPECT_EQ(menu, u"開く+ プロンプトをコピー- フォルダーを開く+ パスをコピー+ 比較+ ") << "b has no prompt; two are selected";
        EXPECT_EQ(test::clipboardText(), first + u"\r\n" + second);
        EXPECT_EQ(status(), u"パスを 2 件コピーしました。");
        test::pumpFor(50ms);
        EXPECT_EQ(FindWindowW(L"#32768", nullptr) && IsWindowVisible(FindWindowW(L"#32768", nullptr)), false) << "one menu, closed";
    }
}

// Shift+F10 with the pointer resting on the focused cell, its tip up: the menu
// opens in the middle of that cell, and a tip left up lies over its first
// entries (a key, unlike a click, is not relayed to the tooltip, and Wine
// keeps a tip above a menu opened after it).
TEST_F(ArchiveGridTest, TheCellsTipIsTakenDownWhenItsMenuOpens) {
    write("a.png", twoColourPng(kRed, kBlue, "silver hair, lantern"));
    index();
    open();
    SetForegroundWindow(archive());
    RECT cell{};
    ListView_GetItemRect(grid(), indexOf(u"a.png"), &cell, LVIR_BOUNDS);
    test::moveMouseTo(grid(), {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
    ASSERT_NE(test::shownTip(grid()), u"") << "the tip is up before the click";
    const DWORD windowThread = GetCurrentThreadId();
    std::atomic<int> tipsUp{-1};
    test::MenuPicker picker(3, [&] {  // "パスをコピー"
        int up = 0;
        EnumThreadWindows(
            windowThread,
            [](HWND w, LPARAM data) {
                wchar_t name[64] = {};
                GetClassNameW(w, name, 64);
                if (std::wstring_view(name) == TOOLTIPS_CLASSW && IsWindowVisible(w)) ++*reinterpret_cast<int*>(data);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&up));
        tipsUp = up;
    });
    SetFocus(grid());
    INPUT keys[4]{};
    for (INPUT& key : keys) key.type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[3].ki.wVk = VK_SHIFT;
    keys[1].ki.wVk = keys[2].ki.wVk = VK_F10;
    keys[2].ki.dwFlags = keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, keys, sizeof(INPUT));
    ASSERT_TRUE(test::pumpUntil([&] { return picker.picked() && status().find(u"コピー") != std::u16string::npos; }))
        << toUtf8(status());
    EXPECT_EQ(tipsUp.load(), 0) << "no tip over the menu";
    test::moveMouseTo(grid(), {(cell.left + cell.right) / 2 + 3, (cell.top + cell.bottom) / 2 + 3});
    EXPECT_NE(test::shownTip(grid()), u"") << "the tip comes back as the pointer moves on the cell";
}

TEST_F(ArchiveGridTest, AChangedFileGetsANewThumbnailAfterAnUpdate) {
    const std::u16string path = write("one.png", twoColourPng(kRed, kBlue, "x"));
    index();
    open();
    ASSERT_TRUE(waitForPicture(0, kRed, kBlue));
    const std::uint64_t before = thumbnailDecodes();
    write("one.png", twoColourPng(kGreen, kGreen, "x"));
    // Another time, as a save a second later gives.
    const auto later = fs::last_write_time(dir_.path() / "pics" / "one.png") + 2s;
    fs::last_write_time(dir_.path() / "pics" / "one.png", later);
    SendMessageW(GetDlgItem(archive(), kIdArchiveUpdate), BM_CLICK, 0, 0);
    ASSERT_TRUE(test::pumpUntil([&] { return status().rfind(u"追加 ", 0) == 0; }, 30s)) << toUtf8(status());
    EXPECT_TRUE(waitForPicture(0, kGreen, kGreen));
    EXPECT_EQ(thumbnailDecodes() - before, 1u);
}

TEST_F(ArchiveGridTest, ADamagedCacheIsMadeAnewAndSaidOnce) {
    for (int i = 0; i < 20; ++i) write("img" + std::to_string(i) + ".png", twoColourPng(kRed, kBlue, "p"));
    index();
    open();
    ASSERT_TRUE(waitForPicture(0, kRed, kBlue));
    close();
    const fs::path cache = fs::u8path(thumbnailCachePath(indexPath_));
    // The header stays ours; the pages after it turn to noise.
    std::string bytes;
    {
        std::ifstream in(cache, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 200u);
    for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    std::ofstream(cache, std::ios::binary) << bytes;
    fs::remove(cache.string() + "-wal");
    open();
    EXPECT_TRUE(test::pumpUntil([&] { return status().find(toWide(kDamagedCacheNotice)) != std::u16string::npos; }))
        << toUtf8(status());
    EXPECT_TRUE(waitForPicture(0, kRed, kBlue));
    close();
    open();
    test::pumpFor(200ms);
    EXPECT_EQ(status().find(toWide(kDamagedCacheNotice)), std::u16string::npos) << "said once";
}

TEST_F(ArchiveGridTest, CellsPastTheFirstPageHaveTheirOwnPlacesAndARepaintDrawsOnlyThoseOnScreen) {
    // More results than the first page, whose cells are painted before the
    // rest arrives: the window's search is held before its last step (the
    // whole answer) until the first page is on screen.
    const Bytes png = fixtures::concat({fixtures::pngSignature(), fixtures::pngIhdr(),
                                        fixtures::iTXt("parameters", "lantern\nSteps: 20, Seed: 1"), fixtures::pngIdat(),
                                        fixtures::pngIend()});
    constexpr int kImages = 450;
    for (int i = 0; i < kImages; ++i) write("img" + std::to_string(i) + ".png", png);
    index();
    HANDLE firstPainted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> steps{0};
    setArchiveSearchHook([&] {
        if (++steps == 3) WaitForSingleObject(firstPainted, 10'000);
    });
    open();
    setArchiveSearchHook(nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return ListView_GetItemCount(grid()) == 200; }));
    UpdateWindow(grid());
    SetEvent(firstPainted);
    ASSERT_TRUE(test::pumpUntil([&] { return archiveSearchProgress().all && ListView_GetItemCount(grid()) == kImages; }));
    CloseHandle(firstPainted);

    RECT first{}, last{};
    ASSERT_TRUE(ListView_GetItemRect(grid(), 0, &first, LVIR_BOUNDS));
    ASSERT_TRUE(ListView_GetItemRect(grid(), kImages - 1, &last, LVIR_BOUNDS));
    EXPECT_GT(last.top, first.bottom) << "the last cell is drawn where the first one is";
    int painted = 0;
    setGridPaintHook([&](int, bool) { ++painted; });
    RedrawWindow(grid(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    setGridPaintHook(nullptr);
    RECT client{};
    GetClientRect(grid(), &client);
    const int onScreen = (client.right / (first.right - first.left) + 1) * (client.bottom / (first.bottom - first.top) + 2);
    EXPECT_GT(painted, 0);
    EXPECT_LE(painted, onScreen) << "a repaint drew cells that are not on screen";
}

TEST_F(ArchiveGridTest, ClosingWhileThumbnailsAreMadeEndsAtOnce) {
    // Large enough that the workers are still busy when the window closes;
    // a gradient compresses to little but decodes at full cost.
    Bytes rgba(1024 * 1536 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i / 4) % 1024 / 4 + i % 4 * 60);
    const Bytes large = test::rgbaPng(1024, 1536, rgba);
    for (int i = 0; i < 40; ++i) write("big" + std::to_string(i) + ".png", large);
    index();
    const std::uint64_t before = thumbnailDecodes();
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return thumbnailDecodes() > before; }));
    const auto start = std::chrono::steady_clock::now();
    close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_LT(thumbnailDecodes() - before, 40u) << "closed before all were made";
    // What was stored opens: the cache is ours and sound.
    auto cache = openThumbnailCache(thumbnailCachePath(indexPath_), nullptr);
    EXPECT_FALSE(cache->inMemory);
}

}  // namespace
}  // namespace viewer
