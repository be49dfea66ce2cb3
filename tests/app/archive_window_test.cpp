// The archive window with the real main window: opened by Ctrl+F and command
// 405, searching as the query is typed, opening a result as a file opened by
// hand, indexing on its own thread with progress, and closing while it indexes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_window.h"
#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/query.h"
#include "archive/fts_texts.h"
#include "archive/image_values.h"
#include "archive/search_fields.h"
#include "archive/stored_record.h"
#include "archive/indexer.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "archive_ui/thumbnail_grid.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "testing/harness.h"
#include "testing/fixture_writers.h"
#include "tests/app/real_mouse.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The fixture runs the real main window over a temporary folder, and the tests work the archive
// window on the same thread by sending it keys and messages. Images are written to disk first.
// Then index() stores them in the index file at once, or remember() only names their folder and
// leaves the reading to the window's update button. Results are read back from the window's own
// controls, so messages must be pumped between an action and its check. The index file is shared
// with the window: what a test stores through its own connection shows up as rows there.
fixtures::Bytes webuiPng(const std::string& prompt) {
    return fixtures::pngWithChunks(
        {fixtures::iTXt("parameters", prompt + "\nNegative prompt: lowres\nSteps: 28, Sampler: DDIM, Seed: 1")});
}

class ArchiveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = test::startMainWindow(dir_);
        ASSERT_NE(window_, nullptr);
        state_ = mainWindowStateOf(window_);
        // The archive window reads this same file, which is how rows stored by index() reach its
        // list.
        indexPath_ = toWtf8(dir_.file(u"archive.sqlite"));
    }
    void TearDown() override {
        // A test may end with the archive window still open. It goes first, while the main window
        // that owns it still exists.
        if (HWND archive = openArchiveWindow()) DestroyWindow(archive);
        EXPECT_TRUE(test::closeMainWindow());
    }

    // Writes images under dir\NAME and indexes them (or only remembers the folder).
    std::string writeImages(const char* name, int count, const std::string& word) {
        const fs::path folder = dir_.path() / name;
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            // The prompt is the word, "picture" and the number. One word therefore finds a whole
            // folder, and a quoted phrase such as "lantern picture 1" finds a single image.
            dir_.write(fs::path(name) / ("img" + std::to_string(i) + ".png"), webuiPng(word + " picture " + std::to_string(i)));
        }
        return toWtf8(folder.u16string());
    }
    // Runs the indexer to its end before returning, so a window opened afterwards lists the images
    // without an update.
    void index(const std::string& folder) {
        ArchiveDb db = openArchiveForIndex(indexPath_, nullptr);
        const std::string paths[] = {folder};
        IndexOptions options;
        options.threads = 2;
        indexArchive(db, paths, options);
    }
    // Stores the folder's name without reading its images, which leaves them for the update button
    // to add.
    void remember(const std::string& folder) {
        ArchiveDb db = openArchiveForIndex(indexPath_, nullptr);
        addIndexedFolder(db, folder);
    }

    HWND archive() const { return FindWindowW(kArchiveWindowClass, nullptr); }
    HWND item(int id) const { return GetDlgItem(archive(), id); }
    int rows() const { return ListView_GetItemCount(item(kIdArchiveResults)); }
    std::u16string status() const { return windowText(item(kIdArchiveStatus)); }
    std::u16string cell(int row, int column) const {
        wchar_t buffer[512] = {};
        ListView_GetItemText(item(kIdArchiveResults), row, column, buffer, 512);
        return fromWide(buffer);
    }
    // Until the newest query's every row is in the list (searches run on the window's own thread).
    static bool settled() { return test::pumpUntil([] { return archiveSearchProgress().all; }); }
    void type(const std::u16string& query) {
        SetWindowTextW(item(kIdArchiveQuery), wide(query));  // EN_CHANGE, as a keystroke gives
        EXPECT_TRUE(settled()) << toUtf8(query);
    }
    bool statusStartsWith(const std::u16string& start) const { return status().rfind(start, 0) == 0; }
    // The path of the first row, as the index holds it.
    std::string firstPath() const {
        ArchiveDb reader = openArchiveForSearch(indexPath_);
        const SearchOutcome all = searchArchive(reader, parseQuery(windowText(item(kIdArchiveQuery))), {0, 1});
        return all.hits.empty() ? std::string() : all.hits[0].path;
    }

    test::TempDir dir_;
    HWND window_ = nullptr;
    MainWindowState* state_ = nullptr;
    std::string indexPath_;
};

TEST_F(ArchiveWindowTest, CtrlFOpensOneWindowThatSearchesAsTheQueryIsTyped) {
    index(writeImages("pics", 3, "silver"));
    index(writeImages("more", 2, "猫耳"));
    SetFocus(window_);
    test::pressKey('F', true, false, false, window_);
    ASSERT_TRUE(test::pumpUntil([&] { return archive() != nullptr; }));
    EXPECT_EQ(GetWindow(archive(), GW_OWNER), window_);
    EXPECT_EQ(windowText(archive()), u"アーカイブ検索");

    // An empty query lists every image, newest first; the status line gives
    // their number and the selected one's path.
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows(), 5);
    ASSERT_EQ(ListView_GetNextItem(item(kIdArchiveResults), -1, LVNI_SELECTED), 0);
    EXPECT_EQ(status(), u"5 件　" + fromWtf8(firstPath()));
    type(u"silver");
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, 2), u"Stable Diffusion WebUI");
    EXPECT_EQ(cell(0, 3).rfind(u"silver picture ", 0), 0u) << toUtf8(cell(0, 3));
    type(u"猫耳 -picture");
    EXPECT_EQ(rows(), 0);
    type(u"猫耳");
    EXPECT_EQ(rows(), 2);
    // A query that cannot be parsed says why and keeps the last results.
    type(u"猫耳 \"open");
    EXPECT_EQ(status(), u"検索語の引用符（\"）が閉じていません。");
    EXPECT_EQ(rows(), 2);

    // Command 405 again brings the same window forward.
    const HWND first = archive();
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    EXPECT_EQ(archive(), first);
    int windows = 0;
    EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM n) {
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (std::wstring_view(name) == kArchiveWindowClass) ++*reinterpret_cast<int*>(n);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&windows));
    EXPECT_EQ(windows, 1);

    // Tab moves on through the two view buttons to the results shown (the
    // grid by default), as the main window's controls do; Esc closes.
    SetFocus(item(kIdArchiveQuery));
    for (int next : {kIdArchiveThumbnailView, kIdArchiveListView, kIdArchiveGrid}) {
        test::pressKey(VK_TAB, false, false, false, GetFocus());
        EXPECT_EQ(GetFocus(), item(next)) << next;
    }
    test::pressKey(VK_ESCAPE, false, false, false, item(kIdArchiveGrid));
    EXPECT_TRUE(test::pumpUntil([&] { return archive() == nullptr; }));
    EXPECT_TRUE(IsWindow(window_));
}

TEST_F(ArchiveWindowTest, EnterOpensTheResultAsAFileOpenedByHandAndAGoneFileIsSaidSo) {
    index(writeImages("pics", 2, "lantern"));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_NE(archive(), nullptr);
    type(u"\"lantern picture 1\"");
    ASSERT_EQ(rows(), 1);
    const std::u16string wanted = dir_.file(u"pics/img1.png");
    SetFocus(item(kIdArchiveResults));
    test::pressKey(VK_RETURN, false, false, false, item(kIdArchiveResults));
    // The prompt is compared next, so the wait covers the end of loading as well as the path.
    EXPECT_TRUE(test::pumpUntil([&] { return state_->currentImagePath == wanted && !state_->isLoading; }));
    EXPECT_EQ(state_->currentMetadata.info->prompt, u"lantern picture 1");

    // The file goes but its row stays in the index, as nothing indexes again. The query below
    // still finds one result, and opening it is what fails.
    fs::remove(dir_.path() / "pics" / "img0.png");
    type(u"\"lantern picture 0\"");
    ASSERT_EQ(rows(), 1);
    SetFocus(item(kIdArchiveResults));
    test::pressKey(VK_RETURN, false, false, false, item(kIdArchiveResults));
    // No image change is expected here, so there is no event to wait for and a fixed time is
    // pumped instead.
    test::pumpFor(100ms);
    EXPECT_EQ(status(), u"ファイルが見つかりません: " + dir_.file(u"pics/img0.png"));
    EXPECT_EQ(state_->currentImagePath, wanted);
}

std::string rectText(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

bool overlap(HWND a, HWND b) {
    RECT ra{}, rb{}, both{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return IntersectRect(&both, &ra, &rb) != 0;
}

// The archive window is owned, so always above the main window: where the
// screen has room it opens beside it, and an open moves it off the image
// just shown when the user had put it over the main window.
TEST_F(ArchiveWindowTest, OpensBesideTheMainWindowAndAnOpenUncoversIt) {
    index(writeImages("pics", 2, "lantern"));
    SetWindowPos(window_, nullptr, 0, 0, 720, 800, SWP_NOZORDER);  // its least width: room on a 1600-pixel screen
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_NE(archive(), nullptr);
    EXPECT_FALSE(overlap(archive(), window_)) << "opened over the main window with room beside it: " << rectText(archive()) << " over "
                                              << rectText(window_);

    SetWindowPos(archive(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(overlap(archive(), window_));
    type(u"\"lantern picture 1\"");
    ASSERT_EQ(rows(), 1);
    SendMessageW(item(kIdArchiveListView), BM_CLICK, 0, 0);
    SetFocus(item(kIdArchiveResults));
    test::pressKey(VK_RETURN, false, false, false, item(kIdArchiveResults));
    EXPECT_TRUE(test::pumpUntil([&] { return state_->currentImagePath == dir_.file(u"pics/img1.png") && !state_->isLoading; }));
    EXPECT_FALSE(overlap(archive(), window_)) << "left over the image it opened: " << rectText(archive()) << " over " << rectText(window_);

    // A window the user put clear of the main window stays where it is.
    RECT main{};
    GetWindowRect(window_, &main);
    SetWindowPos(archive(), nullptr, main.right + 20, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT before{}, after{};
    GetWindowRect(archive(), &before);
    SetFocus(item(kIdArchiveResults));
    test::pressKey(VK_RETURN, false, false, false, item(kIdArchiveResults));
    test::pumpFor(100ms);
    GetWindowRect(archive(), &after);
    EXPECT_TRUE(EqualRect(&before, &after)) << rectText(archive()) << " beside " << rectText(window_);
}

// Every text the status line is given, with when: a text shown and replaced
// between two looks of the test is not missed.
struct StatusLog {
    WNDPROC original = nullptr;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::u16string>> texts;
};
StatusLog gStatusLog;

LRESULT CALLBACK loggingStatusProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT && lParam) {
        gStatusLog.texts.emplace_back(std::chrono::steady_clock::now(), fromWide(reinterpret_cast<const wchar_t*>(lParam)));
    }
    return CallWindowProcW(gStatusLog.original, window, message, wParam, lParam);
}

// "検索中…" is for a search the user waits on: it shows once one has taken
// 200 ms, and never for one answered sooner.
TEST_F(ArchiveWindowTest, SearchingIsSaidOnlyOfASearchThatTakesOver200Ms) {
    index(writeImages("pics", 3, "silver"));
    // Each step of a search waits this long on the search thread, as on a slow index.
    auto hold = std::make_shared<std::atomic<int>>(0);
    setArchiveSearchHook([hold] { Sleep(static_cast<DWORD>(hold->load())); });
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    setArchiveSearchHook(nullptr);  // the window has its own copy
    ASSERT_TRUE(settled());
    HWND statusLine = item(kIdArchiveStatus);
    gStatusLog = {};
    gStatusLog.original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(statusLine, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&loggingStatusProc)));

    struct Case {
        const char16_t* query;
        int holdMs;
        bool said;
    };
    const Case cases[] = {{u"silver", 0, false}, {u"picture", 500, true}, {u"silver picture", 0, false}, {u"picture 1", 300, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.query));
        hold->store(c.holdMs);
        gStatusLog.texts.clear();
        const auto typed = std::chrono::steady_clock::now();
        type(c.query);
        std::optional<std::chrono::milliseconds> saidAfter;
        for (const auto& [when, text] : gStatusLog.texts) {
            if (!saidAfter && text.rfind(u"検索中…", 0) == 0) saidAfter = std::chrono::duration_cast<std::chrono::milliseconds>(when - typed);
        }
        EXPECT_EQ(saidAfter.has_value(), c.said);
        if (saidAfter) EXPECT_GE(saidAfter->count(), 190) << "said before the search had taken 200 ms";
        ASSERT_FALSE(gStatusLog.texts.empty());
        EXPECT_EQ(gStatusLog.texts.back().second.find(u"検索中…"), std::u16string::npos) << "still said once the answer came";
        EXPECT_NE(status().find(u" 件"), std::u16string::npos) << toUtf8(status());
    }
    SetWindowLongPtrW(statusLine, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gStatusLog.original));
}

// Folders under one long parent differ at their ends: each row keeps its
// start and its end around a "…", and the mouse over a row shows its whole
// path, the row's own as it moves from one to another.
TEST_F(ArchiveWindowTest, FolderRowsCutInTheMiddleToldApartAndWholeUnderTheMouse) {
    const std::string parent = "outputs of a rather long name that no folder list is wide enough to show whole";
    for (const char* leaf : {"txt2img-images", "img2img-images"}) {
        fs::create_directories(dir_.path() / fs::u8path(parent) / leaf);
        remember(toWtf8((dir_.path() / fs::u8path(parent) / leaf).u16string()));
    }
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_TRUE(settled());
    HWND folders = item(kIdArchiveFolders);
    const auto rowText = [&](int row) {
        wchar_t buffer[1024] = {};
        SendMessageW(folders, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer));
        return fromWide(buffer);
    };
    ASSERT_EQ(SendMessageW(folders, LB_GETCOUNT, 0, 0), 2);
    const std::u16string start = dir_.path().u16string().substr(0, 3);
    std::set<std::u16string> texts;
    for (int row = 0; row < 2; ++row) {
        const std::u16string text = rowText(row);
        texts.insert(text);
        EXPECT_NE(text.find(u"…"), std::u16string::npos) << toUtf8(text);
        EXPECT_EQ(text.rfind(start, 0), 0u) << toUtf8(text) << ": its start kept";
        EXPECT_TRUE(text.ends_with(u"2img-images")) << toUtf8(text) << ": its end kept";
    }
    EXPECT_EQ(texts.size(), 2u);

    SetForegroundWindow(archive());
    std::set<std::u16string> tips;
    for (int row : {1, 0}) {
        SCOPED_TRACE(row);
        RECT rect{};
        SendMessageW(folders, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
        test::moveMouseTo(folders, {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        const std::u16string tip = test::shownTip(folders);
        tips.insert(tip);
        const std::u16string text = rowText(row);
        EXPECT_EQ(fs::path(tip).parent_path(), dir_.path() / fs::u8path(parent)) << toUtf8(tip);
        EXPECT_TRUE(tip.ends_with(text.substr(text.find(u"…") + 1))) << toUtf8(tip) << " is not the whole of " << toUtf8(text);
    }
    EXPECT_EQ(tips.size(), 2u) << "each row its own path";
}

TEST_F(ArchiveWindowTest, UpdateIndexesOnItsOwnThreadAndClosingStopsItCleanly) {
    const std::string small = writeImages("small", 400, "gold");
    remember(small);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_NE(archive(), nullptr);
    EXPECT_EQ(SendMessageW(item(kIdArchiveFolders), LB_GETCOUNT, 0, 0), 1);

    // The window keeps answering while the thread reads: progress, then the summary.
    SendMessageW(item(kIdArchiveUpdate), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(item(kIdArchiveUpdate)));
    bool sawProgress = false;
    ASSERT_TRUE(test::pumpUntil([&] {
        sawProgress = sawProgress || status().find(u" 件を読み込み中…") != std::u16string::npos;
        return statusStartsWith(u"追加 ");
    }, 60s)) << toUtf8(status());
    ASSERT_TRUE(settled());
    EXPECT_EQ(status(), u"追加 400 件、更新 0 件、削除 0 件、読めない画像 0 件");
    EXPECT_TRUE(sawProgress) << "a status line of images read so far";
    EXPECT_EQ(rows(), 400);
    // The bar does not stay full once the job is over.
    EXPECT_EQ(SendMessageW(item(kIdArchiveProgress), PBM_GETPOS, 0, 0), 0);
    EXPECT_TRUE(IsWindowEnabled(item(kIdArchiveUpdate)));

    // Closing in the middle of a larger run stops it and keeps what was stored.
    const std::string large = writeImages("large", 3000, "copper");
    remember(large);
    SendMessageW(item(kIdArchiveUpdate), BM_CLICK, 0, 0);
    ASSERT_TRUE(test::pumpUntil([&] { return status().find(u" 件を読み込み中…") != std::u16string::npos; }, 60s));
    const auto closing = std::chrono::steady_clock::now();
    SendMessageW(archive(), WM_CLOSE, 0, 0);
    EXPECT_EQ(archive(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 20s);

    // What was stored stays; the next run adds exactly the rest.
    std::size_t kept = 0;
    {
        ArchiveDb reader = openArchiveForSearch(indexPath_);
        kept = searchArchive(reader, parseQuery(u"copper"), {}).hits.size();
    }
    EXPECT_LT(kept, 3000u) << "the run was not stopped before it ended";
    ArchiveDb db = openArchiveForIndex(indexPath_, nullptr);
    IndexOptions options;
    options.threads = 2;
    const WriteCounts counts = indexArchive(db, {}, options);
    EXPECT_EQ(counts.added, 3000u - kept);
    EXPECT_EQ(counts.updated, 0u);
    EXPECT_EQ(counts.removed, 0u);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_TRUE(settled());
    type(u"copper");
    EXPECT_EQ(rows(), 3000);
}

// Enlarged, the window draws again what its layout moved: the buttons and
// the status line are not left as the background drew over them.
TEST_F(ArchiveWindowTest, EnlargingRedrawsWhatTheLayoutMoved) {
    index(writeImages("pics", 2, "lantern"));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_TRUE(settled());
    RedrawWindow(archive(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT frame{};
    GetWindowRect(archive(), &frame);
    SetWindowPos(archive(), nullptr, 0, 0, frame.right - frame.left + 200, frame.bottom - frame.top + 150, SWP_NOMOVE | SWP_NOZORDER);
    for (int id : {kIdArchiveAddFolder, kIdArchiveRemoveFolder, kIdArchiveUpdate, kIdArchiveStatus, kIdArchiveProgress}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(GetUpdateRect(item(id), nullptr, FALSE)) << "moved, and not to be drawn again";
    }
    test::pumpFor(50ms);
    for (int id : {kIdArchiveAddFolder, kIdArchiveUpdate, kIdArchiveStatus}) EXPECT_FALSE(GetUpdateRect(item(id), nullptr, FALSE));
}

// Two results of one name in two folders, as every WebUI output folder has:
// the folder column tells them apart by the folders' last names; an image
// that could not be read says so; the prompt column has half the list.
TEST_F(ArchiveWindowTest, ResultsOfOneNameAreToldApartByTheirFolder) {
    const std::string deep = "a folder with a rather long name to be cut at its start";
    for (const char* leaf : {"txt2img-images", "img2img-images"}) {
        fs::create_directories(dir_.path() / fs::u8path(deep) / leaf);
        dir_.write(fs::u8path(deep) / leaf / "00001-123456.png", webuiPng(std::string("silver from ") + leaf));
    }
    fs::create_directories(dir_.path() / "broken");
    dir_.write(fs::path("broken") / "unreadable.png", fixtures::bytesOf("\x89PNG not really"));
    index(toWtf8((dir_.path() / fs::u8path(deep)).u16string()));
    index(toWtf8((dir_.path() / "broken").u16string()));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_TRUE(settled());

    type(u"silver");
    ASSERT_EQ(rows(), 2);
    std::set<std::u16string> folders;
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(cell(row, 0), u"00001-123456.png");
        const std::u16string folder = cell(row, 1);
        folders.insert(folder);
        EXPECT_EQ(folder.rfind(u"…", 0), 0u) << toUtf8(folder) << ": cut at its start";
        EXPECT_TRUE(folder.ends_with(u"2img-images")) << toUtf8(folder) << ": its end kept";
    }
    EXPECT_EQ(folders.size(), 2u);
    // The status line gives the selected one's whole path (of the list, once it is the view shown).
    SendMessageW(item(kIdArchiveListView), BM_CLICK, 0, 0);
    ListView_SetItemState(item(kIdArchiveResults), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    const std::u16string path = status().substr(status().find(u"　") + 1);
    EXPECT_EQ(fromWtf8(fileNamePart(toWtf8(path))), u"00001-123456.png") << toUtf8(status());
    EXPECT_NE(path.find(fromWtf8(deep) + u"\\"), std::u16string::npos) << toUtf8(status());
    EXPECT_TRUE(path.ends_with(cell(1, 1).substr(1) + u"\\00001-123456.png")) << toUtf8(status());

    type(u"unreadable");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 2), u"読めません");

    HWND list = item(kIdArchiveResults);
    RECT client{};
    GetClientRect(list, &client);
    EXPECT_GE(2 * ListView_GetColumnWidth(list, 3), client.right - client.left) << "the prompt column has at least half the list";
}

// Images stored as the indexer stores unreadable ones, without their files:
// thousands of results in a moment, named PREFIX-K.png under dir\stored.
void storeUnread(ArchiveDb& db, const fs::path& folder, const std::string& prefix, int count) {
    std::vector<PreparedImage> images;
    for (int i = 0; i < count; ++i) {
        PreparedImage image;
        image.path = toWtf8((folder / (prefix + "-" + std::to_string(i) + ".png")).u16string());
        image.size = 100;
        image.mtime = 1'700'000'000 + i;
        image.failed = true;
        const SearchFields fields = searchFieldsOf(image.path, std::nullopt);
        image.fts = ftsTextsOf(fields);
        image.values = imageValuesOf(fields, std::string(), true);
        image.fields = encodeSearchFields(fields);
        image.texts = packStoredTexts(std::nullopt, "unreadable");
        images.push_back(std::move(image));
    }
    WriteCounts counts;
    writeImages(db, images, {}, counts);
}

// A resize costs about the same whatever the number of results, in either
// view: Wine's icon view, sized with its drawing on, moved and invalidated
// its cells one by one, shown or hidden (about 80 and 40 us a cell here:
// seconds at 100,000 results). Timed as medians of resizes with 5,000
// results and with 200, to the window painted again; the cells' cost made
// the first 450 ms longer than the second, where the bound allows twice the
// second and 60 ms more, so that the machine's load between the two cannot
// fail it.
TEST_F(ArchiveWindowTest, AResizeCostsNoMoreWithThousandsOfResultsThanWithAFew) {
    constexpr int kMany = 5000;
    constexpr int kFew = 200;
    {
        ArchiveDb db = openArchiveForIndex(indexPath_, nullptr);
        storeUnread(db, dir_.path() / "stored", "wide", kMany - kFew);
        storeUnread(db, dir_.path() / "stored", "narrow", kFew);
    }
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows(), kMany);
    RECT frame{};
    GetWindowRect(archive(), &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    bool wider = false;
    auto medianResize = [&] {
        std::vector<double> times;
        for (int run = 0; run < 5; ++run) {
            wider = !wider;
            const auto start = std::chrono::steady_clock::now();
            SetWindowPos(archive(), nullptr, 0, 0, width + (wider ? 230 : 0), height + (wider ? 170 : 0), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            test::pumpFor(0ms);
            RedrawWindow(archive(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            GdiFlush();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    for (int view : {kIdArchiveThumbnailView, kIdArchiveListView}) {
        SCOPED_TRACE(view == kIdArchiveThumbnailView ? "grid shown" : "list shown");
        SendMessageW(item(view), BM_CLICK, 0, 0);
        type(u"");
        ASSERT_EQ(rows(), kMany);
        medianResize();  // the first resize of a view is not its usual one
        const double many = medianResize();
        type(u"narrow");
        ASSERT_EQ(rows(), kFew);
        medianResize();
        const double few = medianResize();
        EXPECT_LE(many, 2 * few + 60) << many << " ms with " << kMany << " results, " << few << " ms with " << kFew;
    }
}

// The view hidden during a resize fills the results' place once it is shown,
// its cells laid out for the new width: a row of the grid ends inside it.
TEST_F(ArchiveWindowTest, TheViewHiddenDuringAResizeFitsTheWindowWhenShown) {
    {
        ArchiveDb db = openArchiveForIndex(indexPath_, nullptr);
        storeUnread(db, dir_.path() / "stored", "cell", 60);
    }
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    ASSERT_TRUE(settled());
    HWND grid = item(kIdArchiveGrid);
    HWND list = item(kIdArchiveResults);
    auto placeOf = [&](HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, archive(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // The cells of the grid's first row, by their tops.
    auto firstRow = [&] {
        RECT first{};
        ListView_GetItemRect(grid, 0, &first, LVIR_BOUNDS);
        int columns = 0;
        RECT cell{};
        while (columns < rows() && ListView_GetItemRect(grid, columns, &cell, LVIR_BOUNDS) && cell.top == first.top) ++columns;
        return columns;
    };
    RECT frame{};
    GetWindowRect(archive(), &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    struct Case {
        int hiddenDuring;  // the view button that hides the other
        int shownAfter;
        int growBy;
    };
    for (const Case& c : {Case{kIdArchiveListView, kIdArchiveThumbnailView, 420}, Case{kIdArchiveThumbnailView, kIdArchiveListView, 0},
                          Case{kIdArchiveListView, kIdArchiveThumbnailView, 0}}) {
        SCOPED_TRACE(c.growBy);
        SendMessageW(item(c.hiddenDuring), BM_CLICK, 0, 0);
        const int columnsBefore = firstRow();
        SetWindowPos(archive(), nullptr, 0, 0, width + c.growBy, height + c.growBy / 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(item(c.shownAfter), BM_CLICK, 0, 0);
        test::pumpFor(20ms);
        ASSERT_TRUE(IsWindowVisible(c.shownAfter == kIdArchiveThumbnailView ? grid : list));
        ASSERT_FALSE(IsWindowVisible(c.shownAfter == kIdArchiveThumbnailView ? list : grid));
        const RECT shownPlace = placeOf(c.shownAfter == kIdArchiveThumbnailView ? grid : list);
        const RECT listPlace = placeOf(list);
        EXPECT_TRUE(EqualRect(&shownPlace, &listPlace)) << "grid and list share the results' place";
        if (c.shownAfter == kIdArchiveThumbnailView) {
            RECT client{};
            GetClientRect(grid, &client);
            const int columns = firstRow();
            RECT last{};
            ASSERT_TRUE(ListView_GetItemRect(grid, columns - 1, &last, LVIR_BOUNDS));
            EXPECT_LE(last.right, client.right) << "the first row ends inside the grid";
            if (c.growBy > 0) {
                EXPECT_GT(columns, columnsBefore) << "a wider grid has longer rows";
            }
        }
    }
}

}  // namespace
}  // namespace viewer
