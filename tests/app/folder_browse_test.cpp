// Browsing the shown image's folder in the real main window: the keys by
// focus and tab, the ends, files that come and go, the viewer following each
// step, decode failures, read-ahead against the newest request, and a large
// folder listed while the window keeps answering.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/control_ids.h"
#include "app/image_info_view.h"
#include "app/loader.h"
#include "app/main_layout.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/folder_browser.h"
#include "app/open_image.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/ui_hooks.h"
#include "core/window_messages.h"
#include "core/windows_path.h"
#include "imaging/canvas_window.h"
#include "favorites_ui/favorites_ids.h"
#include "imaging/viewer_window.h"
#include "metadata/read_image_metadata.h"
#include "testing/harness.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using test::TempDir;

// A greyscale PNG of w x h in one shade with a WebUI text naming it, so that
// each image of a folder shows its own prompt and size.
std::vector<std::uint8_t> namedPng(const std::string& prompt, std::uint32_t width, std::uint32_t height,
                                   std::uint8_t shade) {
    // The raw image data before compression: a filter byte and then one byte per grey pixel for
    // each line. An image of 50 x 30 gives 30 * 51 = 1530 bytes.
    std::vector<std::uint8_t> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Filter type 0 leaves the line's bytes as they are, so the shade can be written directly.
        rows.push_back(0);
        rows.insert(rows.end(), width, shade);
    }
    return fixtures::concat({fixtures::pngSignature(), fixtures::pngIhdr(width, height),
                             fixtures::tEXt("parameters", prompt + "\nNegative prompt: lowres\nSteps: 20, Seed: 1"),
                             fixtures::pngChunk("IDAT", fixtures::zlibCompress(rows)), fixtures::pngIend()});
}

// A PNG whose texts read but whose image data is damaged.
std::vector<std::uint8_t> undecodablePng(const std::string& prompt) {
    // The header and text chunk are well formed, but the four bytes of IDAT are no zlib stream.
    // Reading the metadata succeeds and decoding the picture fails, which keeps the two results
    // apart.
    return fixtures::concat({fixtures::pngSignature(), fixtures::pngIhdr(64, 64),
                             fixtures::tEXt("parameters", prompt + "\nSteps: 20"),
                             fixtures::pngChunk("IDAT", {1, 2, 3, 4}), fixtures::pngIend()});
}

// Bit 29 of a key message's lParam is the context code, set while Alt is held down.
constexpr LPARAM kContextBit = LPARAM{1} << 29;

// Counts the WM_PAINT each child of a window (and their children, a list's
// header) receives while it lives, by replacing their window procedures.
class PaintCounter {
public:
    explicit PaintCounter(HWND window) {
        EnumChildWindows(window, [](HWND child, LPARAM self) -> BOOL {
            reinterpret_cast<PaintCounter*>(self)->watch(child);
            return TRUE;
        }, reinterpret_cast<LPARAM>(this));
    }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;
    ~PaintCounter() {
        for (const auto& [child, watched] : watched_) {
            SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watched.proc));
        }
        watched_.clear();
    }
    int paints(HWND child) const {
        const auto found = watched_.find(child);
        return found == watched_.end() ? -1 : found->second.paints;
    }

private:
    struct Watched {
        WNDPROC proc = nullptr;
        int paints = 0;
    };
    static LRESULT CALLBACK counting(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
        Watched& watched = watched_.at(child);
        if (message == WM_PAINT) ++watched.paints;
        return CallWindowProcW(watched.proc, child, message, wParam, lParam);
    }
    void watch(HWND child) {
        watched_[child].proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintCounter::counting)));
    }
    static inline std::map<HWND, Watched> watched_;  // one counter at a time, on the UI thread
};

// What a test's reader hooks record and wait on. The loading thread is
// detached and may still read (ahead) after the test's window has closed, so
// the hooks share this record instead of pointing into the test's frame.
struct ReadGate {
    // Guards hold, release and events, which the loading thread and the test both use. The read
    // counter is atomic and can be polled without it.
    std::mutex mutex;
    std::condition_variable released;
    bool hold = false;
    // Stays true once set, so reads that come after the release pass without waiting.
    bool release = false;
    std::atomic<int> reads{0};
    std::vector<std::u16string> events;
};

// Tests write a folder, start the window and then send keys from the window's own thread. A step
// finishes when the loading thread's result is handled there, so each expected step is awaited
// with waitShown(), while a step that must not happen is given a fixed time to show itself.
class FolderBrowseTest : public ::testing::Test {
protected:
    // Message boxes are recorded and answered at once. A real one would run its own loop and stop
    // the test until somebody closed it.
    void SetUp() override { setMessageBoxHandler([this](HWND, std::u16string_view text, std::u16string_view, UINT) {
            boxes_.push_back(std::u16string(text));
            return IDOK;
        }); }
    // The window closes before the handler is removed, so a box raised during closing is still
    // recorded instead of shown.
    void TearDown() override {
        EXPECT_TRUE(test::closeMainWindow());
        setMessageBoxHandler(nullptr);
    }

    // Called by each test and not by SetUp, so that the folder can be written first and the reader
    // hooks handed over before the loading thread runs.
    void start(LoaderReaders readers = {}) {
        window_ = test::startMainWindow(dir_, {}, SW_SHOWNORMAL, std::move(readers));
        ASSERT_NE(window_, nullptr);
        state_ = mainWindowStateOf(window_);
        ASSERT_NE(state_, nullptr);
    }
    // Images "img1.png" .. "imgN.png" in pics\, each 40 + 10 i pixels wide.
    void writeFolder(int count) {
        std::filesystem::create_directories(dir_.path() / "pics");
        for (int i = 1; i <= count; ++i) writeImage(i);
    }
    void writeImage(int i) {
        // The width tells the images apart in the viewer: img2 is 40 + 20 = 60 pixels wide. The
        // shade wraps at 256, so img7 gets 280 - 256 = 24.
        dir_.write(std::filesystem::path("pics") / ("img" + std::to_string(i) + ".png"),
                   namedPng("prompt " + std::to_string(i), 40 + 10 * i, 30, static_cast<std::uint8_t>(40 * i)));
    }
    std::u16string image(int i) const { return dir_.file(u"pics/img" + toWide(std::to_string(i)) + u".png"); }

    bool idle() const { return !state_->isLoading; }
    // Waits for the path and the end of loading together, because callers compare texts and status
    // right afterwards. It succeeds at once if the image is already shown, so it cannot prove that
    // a key did nothing.
    bool waitShown(const std::u16string& path) {
        return test::pumpUntil([&] { return state_->currentImagePath == path && !state_->isLoading; });
    }
    // Opens as by hand, not as a step. A missing file also passes, since its path becomes the
    // current one and loading ends with an error.
    void open(const std::u16string& path) {
        openImage(*state_, path);
        ASSERT_TRUE(waitShown(path));
    }
    // Open, then wait until the folder's listing is held, so that a key is
    // carried out at once.
    void openAndList(const std::u16string& path) {
        open(path);
        browseFolder(*state_, BrowseKey::Next, 0);  // no step: only asks for the listing
        // The names are an optional that stays empty until the listing arrives, which differs from
        // a listing without entries.
        ASSERT_TRUE(test::pumpUntil([&] { return state_->browser.names.has_value(); }));
    }
    void altKey(unsigned vk, HWND target) { test::pressKey(vk, false, false, true, target); }
    // Looked up on each call, because the viewer and its canvas come and go during a test.
    HWND viewerCanvas() const { return GetDlgItem(viewerWindow(state_->viewer), kIdViewerCanvas); }
    std::u16string viewerTitleText() const {
        wchar_t title[256] = {};
        GetWindowTextW(viewerWindow(state_->viewer), title, 256);
        return fromWide(title);
    }

    TempDir dir_;
    HWND window_ = nullptr;
    MainWindowState* state_ = nullptr;
    std::vector<std::u16string> boxes_;
};

TEST_F(FolderBrowseTest, AltArrowsStepOnBothTabsAndFromAnEdit) {
    writeFolder(5);
    start();
    openAndList(image(2));
    // Each case starts from the image the one before it left: 2 to 3, 4, 3, then 5 by End and 1 by
    // Home. Changing the order changes the wanted numbers.
    struct Case {
        const char* why;
        int tab;
        int focus;  // control id; 0 the main window itself
        unsigned key;
        int want;   // image number
    };
    const Case cases[] = {
        {"next from the window", 0, 0, VK_RIGHT, 3},
        {"next from the prompt box", 0, kIdPromptText, VK_RIGHT, 4},
        {"previous from the key settings", 0, kIdKeySettings, VK_LEFT, 3},
        {"last from the favorites search box", 1, kIdSearch, VK_END, 5},
        {"first on the favorites tab", 1, 0, VK_HOME, 1},
    };
    for (const Case& c : cases) {
        // Needed for each case, since the step before it may have switched back to the information
        // tab.
        selectTab(*state_, c.tab);
        HWND target = c.focus ? control(*state_, c.focus) : window_;
        SetFocus(target);
        altKey(c.key, target);
        EXPECT_TRUE(waitShown(image(c.want))) << c.why;
        EXPECT_EQ(state_->currentTab, 0) << c.why << ": a step shows the information tab";
        EXPECT_EQ(test::text(kIdPromptText), u"prompt " + toWide(std::to_string(c.want))) << c.why;
    }
    // None of the steps raised a message box.
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(FolderBrowseTest, AltIsTheKeyStateOrTheContextBit) {
    writeFolder(3);
    start();
    openAndList(image(1));
    // The message carries the context bit while the Alt key state is up. The second message below
    // is the reverse, an ordinary WM_KEYDOWN with Alt held, so neither sign can stand in for the
    // other.
    test::sendKeyMessage({WM_SYSKEYDOWN, VK_RIGHT, 1 | kContextBit, false, false, false}, window_);
    EXPECT_TRUE(waitShown(image(2))) << "context bit alone";
    test::sendKeyMessage({WM_KEYDOWN, VK_RIGHT, 1, false, false, true}, window_);
    EXPECT_TRUE(waitShown(image(3))) << "key state alone";
}

TEST_F(FolderBrowseTest, PlainArrowsStillMoveBetweenControls) {
    writeFolder(3);
    start();
    openAndList(image(2));
    // The detail tabs are what the arrow moves between, so details are switched on and the view is
    // rebuilt before their controls are used.
    state_->settings.details = true;
    refreshImageInfo(*state_);
    // Starts on the second tab, so that there is a neighbour to the right for the arrow to reach.
    const HWND extended = control(*state_, kIdDetailTabFirst + 1);
    SetFocus(extended);
    test::pressKey(VK_RIGHT, false, false, false, extended);
    test::pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(GetFocus(), control(*state_, kIdDetailTabFirst + 2)) << "the arrow moved to the next detail tab";
    EXPECT_EQ(state_->currentImagePath, image(2)) << "and did not step";
}

TEST_F(FolderBrowseTest, TheEndsSayWhereTheyAreAndDoNotWrap) {
    writeFolder(3);
    start();
    openAndList(image(3));
    altKey(VK_RIGHT, window_);
    test::pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(state_->currentImagePath, image(3));
    EXPECT_EQ(test::text(kIdStatus), u"フォルダーの最後の画像です。");
    altKey(VK_HOME, window_);
    ASSERT_TRUE(waitShown(image(1)));
    altKey(VK_LEFT, window_);
    test::pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(state_->currentImagePath, image(1));
    EXPECT_EQ(test::text(kIdStatus), u"フォルダーの最初の画像です。");

    // Held keys combined past the end stop on the last image, and say so too:
    // from an image opened by hand (the last is read), and from one stepped
    // to, whose neighbours are read ahead meanwhile.
    for (const bool stepped : {false, true}) {
        openAndList(image(1));
        if (stepped) {
            altKey(VK_RIGHT, window_);
            ASSERT_TRUE(waitShown(image(2)));
            test::pumpFor(std::chrono::milliseconds(300));
        }
        browseFolder(*state_, BrowseKey::Next, 5);
        ASSERT_TRUE(waitShown(image(3))) << stepped;
        test::pumpFor(std::chrono::milliseconds(100));
        EXPECT_EQ(test::text(kIdStatus), u"フォルダーの最後の画像です。") << stepped;
    }
}

TEST_F(FolderBrowseTest, KeysBeforeTheListingCountAndAreCarriedOutWhenItArrives) {
    writeFolder(6);
    // The first read waits, so the keys below are pressed while the loading
    // thread is busy and before the folder has been listed.
    const auto gate = std::make_shared<ReadGate>();
    // Short names for the shared record. They stay valid because the test holds its own pointer to
    // the gate until it ends.
    std::mutex& mutex = gate->mutex;
    std::condition_variable& released = gate->released;
    bool& release = gate->release;
    std::atomic<int>& reads = gate->reads;
    LoaderReaders readers;
    readers.beforeRead = [gate](const std::u16string&) {
        // The counter returns its old value, so the first read sees 0 and goes on to wait, while
        // later reads leave here.
        if (gate->reads++ != 0) return;
        std::unique_lock lock(gate->mutex);
        // The condition is checked before sleeping, so a release that comes before the wait is not
        // missed.
        gate->released.wait(lock, [&] { return gate->release; });
    };
    start(readers);
    openImage(*state_, image(1));
    // Once the count is 1 the loading thread has entered the hook, and it cannot finish the open
    // until released.
    ASSERT_TRUE(test::pumpUntil([&] { return reads.load() == 1; }));
    for (int i = 0; i < 3; ++i) altKey(VK_RIGHT, window_);
    EXPECT_FALSE(state_->browser.names) << "the listing waits behind the open";
    {
        // Set under the lock, so the change cannot fall between the waiting thread's check of the
        // condition and its sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // The presses were counted from img1 while no names were known: 1 + 3 = 4.
    EXPECT_TRUE(waitShown(image(4))) << "three early presses are three steps";
}

TEST_F(FolderBrowseTest, DeletedAndAddedFilesAndADeletedShownFile) {
    writeFolder(5);
    start();
    openAndList(image(2));
    // The folder was listed with img3 in it, so the held names must change before the next key.
    std::filesystem::remove(dir_.path() / "pics" / "img3.png");
    // The change notification comes through the Wine server.
    test::pumpFor(std::chrono::milliseconds(200));
    altKey(VK_RIGHT, window_);
    EXPECT_TRUE(waitShown(image(4))) << "the deleted img3 is skipped";

    // The name sorts between img3 and img4, so one step back from img4 must reach it and not img2.
    dir_.write(std::filesystem::path("pics") / "img3b.png", namedPng("prompt 3b", 50, 30, 90));
    test::pumpFor(std::chrono::milliseconds(200));
    altKey(VK_LEFT, window_);
    EXPECT_TRUE(waitShown(dir_.file(u"pics/img3b.png"))) << "the new file takes its place in the order";

    // The shown file itself goes. Its name still marks a place between img2 and img4, and the step
    // is taken from there.
    std::filesystem::remove(dir_.path() / "pics" / "img3b.png");
    test::pumpFor(std::chrono::milliseconds(200));
    altKey(VK_RIGHT, window_);
    EXPECT_TRUE(waitShown(image(4))) << "the shown file was deleted: next by its name's place";
    // The folder now holds img1, img2, img5 and img9. The old name img4 falls between img2 and
    // img5, so the step back gives img2. Following the file to its new name would give img5.
    std::filesystem::rename(dir_.path() / "pics" / "img4.png", dir_.path() / "pics" / "img9.png");
    test::pumpFor(std::chrono::milliseconds(200));
    altKey(VK_LEFT, window_);
    EXPECT_TRUE(waitShown(image(2))) << "the shown file was renamed: previous by its old name's place";
}

TEST_F(FolderBrowseTest, NothingHappensWithoutAnImageOrAListableFolder) {
    writeFolder(2);
    start();
    // Kept for comparison, because a key without an image must leave the status as it was.
    const std::u16string before = test::text(kIdStatus);
    altKey(VK_RIGHT, window_);
    test::pumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(state_->currentImagePath.empty());
    EXPECT_EQ(test::text(kIdStatus), before);

    // The folder itself does not exist, so the open fails and the listing that the keys ask for
    // fails too.
    const std::u16string missing = dir_.file(u"gone/img1.png");
    open(missing);
    const std::u16string error = test::text(kIdStatus);
    // One relative step and one jump to an end, as both could be left pending by a listing that
    // fails.
    altKey(VK_RIGHT, window_);
    altKey(VK_END, window_);
    test::pumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(state_->currentImagePath, missing);
    EXPECT_EQ(test::text(kIdStatus), error) << "a folder that cannot be listed: no step, no end text";
    EXPECT_FALSE(state_->browser.pending.any) << "the keys were dropped, not kept for later";
}

TEST_F(FolderBrowseTest, BackAndForwardButtonsStepInBothWindows) {
    writeFolder(4);
    start();
    openAndList(image(2));
    // The command sits in the high word of lParam, and the low word for key states stays 0.
    const LPARAM forward = MAKELPARAM(0, APPCOMMAND_BROWSER_FORWARD);
    const LPARAM backward = MAKELPARAM(0, APPCOMMAND_BROWSER_BACKWARD);
    // TRUE tells Windows that the command was handled.
    EXPECT_EQ(SendMessageW(window_, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window_), forward), TRUE);
    EXPECT_TRUE(waitShown(image(3)));
    // DefWindowProc hands a child's WM_APPCOMMAND to its parent.
    SendMessageW(control(*state_, kIdPromptText), WM_APPCOMMAND, 0, backward);
    EXPECT_TRUE(waitShown(image(2)));

    // The same command as activating the preview, which opens the viewer on the current image.
    routeCommand(*state_, kIdPreviewCanvas, 0);
    ASSERT_NE(viewerWindow(state_->viewer), nullptr);
    SendMessageW(viewerCanvas(), WM_APPCOMMAND, 0, forward);
    EXPECT_TRUE(waitShown(image(3))) << "from the viewer's canvas";
    SendMessageW(viewerWindow(state_->viewer), WM_APPCOMMAND, 0, backward);
    EXPECT_TRUE(waitShown(image(2))) << "from the viewer window";
    EXPECT_NE(viewerWindow(state_->viewer), nullptr) << "a step keeps the viewer open";
}

TEST_F(FolderBrowseTest, TheViewersKeysStepAndTheViewerFollowsAtFullSize) {
    writeFolder(5);
    start();
    openAndList(image(3));
    routeCommand(*state_, kIdPreviewCanvas, 0);
    // Kept so that each step can be shown to reuse this window. A viewer closed and opened again
    // would have a different handle.
    const HWND viewer = viewerWindow(state_->viewer);
    ASSERT_NE(viewer, nullptr);
    struct Case {
        const char* why;
        unsigned key;
        bool onCanvas;
        int want;
    };
    // The cases run on from img3: 4, 5, 4, 3, then 1 by Home and 5 by End. They alternate between
    // the canvas and its window, since either may have the focus.
    const Case cases[] = {
        {"right on the canvas", VK_RIGHT, true, 4}, {"page down on the window", VK_NEXT, false, 5},
        {"left on the canvas", VK_LEFT, true, 4},   {"page up on the canvas", VK_PRIOR, true, 3},
        {"home on the window", VK_HOME, false, 1},  {"end on the canvas", VK_END, true, 5},
    };
    for (const Case& c : cases) {
        test::pressKey(c.key, false, false, false, c.onCanvas ? viewerCanvas() : viewer);
        ASSERT_TRUE(waitShown(image(c.want))) << c.why;
        EXPECT_EQ(viewerWindow(state_->viewer), viewer) << c.why << ": the same viewer stays open";
        // The width writeImage() gave the file, for example 40 + 40 = 80 for img4. The title and
        // the decoded picture are both checked against it.
        const std::uint32_t width = 40 + 10 * static_cast<std::uint32_t>(c.want);
        EXPECT_EQ(viewerTitleText(), viewerTitle(image(c.want), width, 30)) << c.why;
        // The full-size picture replaces the preview once decoded.
        EXPECT_TRUE(test::pumpUntil([&] {
            CanvasSnapshot snapshot;
            return canvasSnapshot(viewerCanvas(), snapshot) && snapshot.image && snapshot.image->width == width &&
                   snapshot.fitMode;
        })) << c.why;
    }
    // The last case ended on img5, the folder's end, so this key has nowhere to go. The text
    // appears in the main window's status.
    test::pressKey(VK_RIGHT, false, false, false, viewerCanvas());
    test::pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(test::text(kIdStatus), u"フォルダーの最後の画像です。");
    EXPECT_TRUE(boxes_.empty());

    // An image opened by hand still closes the viewer.
    openImage(*state_, image(1));
    // Checked without pumping: the viewer is gone by the time openImage() returns.
    EXPECT_EQ(viewerWindow(state_->viewer), nullptr);
}

TEST_F(FolderBrowseTest, AnUndecodableImageLeavesTheViewerEmptyWithoutAMessageBox) {
    std::filesystem::create_directories(dir_.path() / "pics");
    writeImage(1);
    // The damaged image stands between two good ones, so the test can step onto it and off again.
    dir_.write(std::filesystem::path("pics") / "img2.png", undecodablePng("broken"));
    writeImage(3);
    start();
    openAndList(image(1));
    routeCommand(*state_, kIdPreviewCanvas, 0);
    ASSERT_NE(viewerWindow(state_->viewer), nullptr);

    test::pressKey(VK_RIGHT, false, false, false, viewerCanvas());
    ASSERT_TRUE(waitShown(image(2)));
    EXPECT_EQ(test::text(kIdPromptText), u"broken") << "the texts are read";
    // The name stands alone, without a size, as there is no decoded picture to take one from.
    EXPECT_EQ(viewerTitleText(), u"img2.png");
    CanvasSnapshot snapshot;
    ASSERT_TRUE(canvasSnapshot(viewerCanvas(), snapshot));
    EXPECT_FALSE(snapshot.image) << "the canvas is empty";
    EXPECT_EQ(test::text(kIdStatus), state_->imageError);
    // Without this, two empty texts would satisfy the comparison above.
    EXPECT_FALSE(state_->imageError.empty());
    EXPECT_TRUE(boxes_.empty()) << "no message box stops a held key";

    test::pressKey(VK_RIGHT, false, false, false, viewerCanvas());
    EXPECT_TRUE(waitShown(image(3))) << "the next step goes on";
    EXPECT_TRUE(test::pumpUntil([&] {
        CanvasSnapshot next;
        // img3 is 40 + 30 = 70 pixels wide, so this cannot be img1's picture of 50 left over on
        // the canvas.
        return canvasSnapshot(viewerCanvas(), next) && next.image && next.image->width == 70;
    }));
}

TEST_F(FolderBrowseTest, ANeighbourReadAheadIsShownAtOnceAndOldNeighboursAreDropped) {
    writeFolder(6);
    const auto gate = std::make_shared<ReadGate>();
    std::mutex& mutex = gate->mutex;
    std::vector<std::u16string>& reads = gate->events;
    LoaderReaders readers;
    readers.beforeRead = [gate](const std::u16string& path) {
        // The hook runs on the loading thread while the test reads and clears the same list.
        std::lock_guard lock(gate->mutex);
        gate->events.push_back(pathFileName(path));
    };
    start(readers);
    openAndList(image(1));
    EXPECT_FALSE(readAheadHolds(*state_->loader, image(2))) << "an image opened by hand reads no neighbours";
    altKey(VK_RIGHT, window_);
    ASSERT_TRUE(waitShown(image(2)));
    // After a step the neighbours are read: img3 and img4 ahead, img1 behind.
    ASSERT_TRUE(test::pumpUntil([&] {
        return readAheadHolds(*state_->loader, image(3)) && readAheadHolds(*state_->loader, image(4)) &&
               readAheadHolds(*state_->loader, image(1));
    }));
    altKey(VK_RIGHT, window_);
    // No messages are pumped between the key and these checks, so a result that came through the
    // loading thread's message would be too late to pass.
    EXPECT_EQ(state_->currentImagePath, image(3));
    EXPECT_FALSE(state_->isLoading) << "img3 came from memory, in the key's own handling";
    EXPECT_EQ(test::text(kIdPromptText), u"prompt 3");
    EXPECT_EQ(test::text(kIdStatus), u"生成情報を読み取りました。Alt+P / Alt+N コピー · Ctrl+D 1面/並べる");

    // Waits until img4, img5 and img2 are held, so that a read still due for img3's neighbours
    // does not land in the list after it is cleared.
    ASSERT_TRUE(test::pumpUntil([&] {
        return readAheadHolds(*state_->loader, image(4)) && readAheadHolds(*state_->loader, image(5)) &&
               readAheadHolds(*state_->loader, image(2));
    }));
    {
        std::lock_guard lock(mutex);
        reads.clear();
    }
    // From img3 the jump passes the two images read ahead, so img6 must come from disk.
    altKey(VK_END, window_);
    EXPECT_TRUE(state_->isLoading) << "img6 was not read ahead";
    ASSERT_TRUE(waitShown(image(6)));
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads.front(), u"img6.png") << "the image asked for is read first";
    }
    // img6 is the last image: nothing lies ahead of it, and img5 is the one neighbour to hold.
    EXPECT_TRUE(test::pumpUntil([&] { return readAheadHolds(*state_->loader, image(5)); })) << "one behind";
    EXPECT_FALSE(readAheadHolds(*state_->loader, image(4))) << "an old neighbour is dropped";
    EXPECT_FALSE(readAheadHolds(*state_->loader, image(2)));
}

TEST_F(FolderBrowseTest, AReadAheadInFlightYieldsToTheNewestRequest) {
    writeFolder(8);
    // events: "read NAME" before each file read, "metadata" for each metadata read
    const auto gate = std::make_shared<ReadGate>();
    std::mutex& mutex = gate->mutex;
    std::condition_variable& released = gate->released;
    bool& hold = gate->hold;
    bool& release = gate->release;
    std::vector<std::u16string>& events = gate->events;
    LoaderReaders readers;
    readers.beforeRead = [gate](const std::u16string& path) {
        std::unique_lock lock(gate->mutex);
        gate->events.push_back(u"read " + pathFileName(path));
        // Waiting gives up the mutex, so the test can still look at the events while the thread is
        // held. Other names pass, and img3 passes too until hold is set.
        if (gate->hold && pathFileName(path) == u"img3.png") gate->released.wait(lock, [&] { return gate->release; });
    };
    // Notes the call and then reads as usual. The lock ends before the real reading, so the test
    // is not kept waiting by it.
    readers.readMetadata = [gate](std::span<const std::uint8_t> bytes) {
        {
            std::lock_guard lock(gate->mutex);
            gate->events.push_back(u"metadata");
        }
        return readImageMetadataFromBytes(bytes);
    };
    start(readers);
    openAndList(image(1));
    {
        std::lock_guard lock(mutex);
        hold = true;
    }
    altKey(VK_RIGHT, window_);
    ASSERT_TRUE(waitShown(image(2)));
    // The read-ahead of img3 is now held at the start of its read.
    ASSERT_TRUE(test::pumpUntil([&] {
        // The last event being img3's read shows that the loading thread has reached the hook and
        // has nothing newer under way.
        std::lock_guard lock(mutex);
        return !events.empty() && events.back() == u"read img3.png";
    }));
    altKey(VK_END, window_);
    EXPECT_TRUE(state_->isLoading) << "img8 was not read ahead";
    {
        std::lock_guard lock(mutex);
        // Cleared before the release, so the first event in the list is the first thing the thread
        // does after it wakes.
        events.clear();
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitShown(image(8)));
    EXPECT_EQ(test::text(kIdPromptText), u"prompt 8");
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(events.size(), 2u);
        // Had img3's read-ahead gone on, "metadata" would have come first, ahead of the read of
        // img8.
        EXPECT_EQ(events[0], u"read img8.png") << "img3's read-ahead gave up after its file read, before its metadata";
        EXPECT_EQ(events[1], u"metadata");
    }
    // The abandoned read-ahead must leave no entry behind, although its file had been read.
    EXPECT_FALSE(readAheadHolds(*state_->loader, image(3)));
}

TEST_F(FolderBrowseTest, AStepDrawsWhatItChangedAndWhatWasWaitingToBeDrawn) {
    writeFolder(4);
    // img5 has no text: the page gets its notice and loses its cards.
    dir_.write(std::filesystem::path("pics") / "img5.png", fixtures::pngWithChunks({}));
    start();
    openAndList(image(1));
    altKey(VK_RIGHT, window_);
    ASSERT_TRUE(waitShown(image(2)));
    HWND header = reinterpret_cast<HWND>(SendMessageW(GetDlgItem(window_, kIdKeySettings), LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    struct Case {
        const char* why;
        int to;
        bool invalidatedFirst;  // a control is waiting to be drawn when the key comes
        bool wholeWindow;       // every control is drawn, not only those that changed
    };
    const Case cases[] = {
        {"the same layout: only the changed controls are drawn", 3, false, false},
        {"what was waiting before the step is drawn with it", 4, true, true},
        {"an image without information changes the layout", 5, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(test::pumpUntil([&] { return readAheadHolds(*state_->loader, image(c.to)); }));
        test::pumpFor(std::chrono::milliseconds(30));  // the last step's drawing is done
        const PaintCounter counter(window_);
        if (c.invalidatedFirst) InvalidateRect(GetDlgItem(window_, kIdTabs), nullptr, TRUE);
        altKey(VK_RIGHT, window_);
        ASSERT_EQ(state_->currentImagePath, image(c.to));
        ASSERT_FALSE(state_->isLoading) << "shown from memory";
        test::pumpFor(std::chrono::milliseconds(30));
        // What changed is drawn in every case: the path, the prompt, the preview.
        for (int id : {kIdPathLine, kIdPromptText, kIdPreviewCanvas}) {
            EXPECT_GE(counter.paints(GetDlgItem(window_, id)), 1) << "control " << id;
        }
        if (c.to == 3) {
            EXPECT_EQ(test::text(kIdPromptText), u"prompt 3");
        }
        // The tab strip and the key settings' header never change; they are
        // drawn only when the whole window is. The negative prompt ("lowres")
        // and the copy button of the prompt are the same for img2 to img4.
        for (HWND same : {GetDlgItem(window_, kIdTabs), header}) {
            if (c.wholeWindow) {
                EXPECT_GE(counter.paints(same), 1) << "control " << GetDlgCtrlID(same);
            } else {
                EXPECT_EQ(counter.paints(same), 0) << "control " << GetDlgCtrlID(same);
            }
        }
        if (!c.wholeWindow) {
            EXPECT_EQ(counter.paints(GetDlgItem(window_, kIdNegativeText)), 0);
            EXPECT_EQ(counter.paints(GetDlgItem(window_, kIdCopyPrompt)), 0);
        }
    }
}

TEST_F(FolderBrowseTest, RepeatsQueuedBehindAHeldKeyAllCount) {
    // Two images remain beyond the wanted img10, so stopping there shows that the steps were
    // counted and not that the folder ended.
    writeFolder(12);
    start();
    openAndList(image(1));
    // Nine repeats queued at once, as a held key delivers them while a step
    // is still being shown.
    for (int i = 0; i < 9; ++i) PostMessageW(window_, WM_SYSKEYDOWN, VK_RIGHT, 1 | kContextBit | (i ? (1 << 30) : 0));
    test::pumpFor(std::chrono::milliseconds(50));
    // One first press and eight repeats give 1 + 9 = 10. Merging the repeats into one step would
    // stop at img2.
    EXPECT_TRUE(waitShown(image(10)));
}

TEST_F(FolderBrowseTest, TheWindowAnswersWhileALargeFolderIsListed) {
    std::filesystem::create_directories(dir_.path() / "pics");
    writeImage(1);
    // The files are empty, as their names are all the listing needs. z0 sorts right after img1 and
    // is the one the key steps to.
    for (int i = 0; i < 4000; ++i) dir_.write(std::filesystem::path("pics") / ("z" + std::to_string(i) + ".png"), {});
    start();
    open(image(1));
    // These are shared by the prober thread and the window's thread, so they are atomic.
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::atomic<int> unanswered{0};
    std::atomic<bool> proberEnded{false};
    std::thread prober([&] {
        while (!done) {
            DWORD_PTR result = 0;
            // A message sent from another thread returns when the window's thread handles it. Each
            // reply shows that the window was answering, and a wait of five seconds counts as a
            // failure.
            if (SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) {
                ++answered;
            } else {
                ++unanswered;
            }
            Sleep(5);
        }
        proberEnded = true;
    });
    // open() was used without waiting for a listing, so the large folder can still be unlisted
    // when the key arrives.
    altKey(VK_RIGHT, window_);
    // Kept and checked after the join: leaving the test early with the thread still joinable would
    // end the program.
    const bool shown = waitShown(dir_.file(u"pics/z0.png"));
    done = true;
    // The prober's last message may be in flight: keep answering until it ends,
    // or it would wait out its timeout on this blocked thread and count as unanswered.
    while (!proberEnded) test::pumpFor(std::chrono::milliseconds(5));
    prober.join();
    EXPECT_TRUE(shown);
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(unanswered.load(), 0);
    ASSERT_TRUE(state_->browser.names);
    // The 4000 empty files and img1 make 4001.
    EXPECT_EQ(state_->browser.names->size(), 4001u);
}

}  // namespace
}  // namespace viewer
