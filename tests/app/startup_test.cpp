// Start-up: the command line, the folders and settings path, settings.ini with
// its clamps, and where the main window opens.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <thread>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/window_placement.h"
#include "app/settings.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "testing/harness.h"

namespace viewer {
namespace {

using test::TempDir;

// The expected paths are built from the directory the test process runs in, so the relative cases
// hold wherever the tests are started.
std::u16string currentDirectory() {
    wchar_t buffer[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, buffer);
    return fromWide(buffer);
}

std::u16string inCurrentDirectory(const std::u16string& name) {
    return joinWindowsPath(currentDirectory(), name);
}

// An option counts only when its name matches exactly and a value follows. Everything else that is
// not empty is a free argument; the first one becomes the image path and later ones are dropped.
TEST(CommandLineTest, TakesTheFirstFreeArgumentAndBothFolderOptions) {
    struct Case {
        const char* name;
        std::vector<std::u16string> args;
        std::u16string image;
        std::u16string templates;
        std::u16string favorites;
    };
    // In the "--foo" row the unknown option is itself the first free argument, so a.png comes
    // second and is ignored. The folder row gives no image, and its imagePath must stay empty
    // rather than become the current directory.
    const Case cases[] = {
        {"second path ignored", {u"a.png", u"b.png"}, inCurrentDirectory(u"a.png"), u"", u""},
        {"options before the path", {u"--favorites-dir", u"D:\\lib\\fav", u"x.png"}, inCurrentDirectory(u"x.png"), u"",
         u"D:\\lib\\fav"},
        {"options after the path", {u"x.png", u"--templates-dir", u"D:\\t"}, inCurrentDirectory(u"x.png"), u"D:\\t", u""},
        {"option without value is the path", {u"--templates-dir"}, inCurrentDirectory(u"--templates-dir"), u"", u""},
        {"unknown option is the path", {u"--foo", u"a.png"}, inCurrentDirectory(u"--foo"), u"", u""},
        {"option names are case-sensitive", {u"--Templates-dir", u"D:\\t"}, inCurrentDirectory(u"--Templates-dir"), u"",
         u""},
        {"dot segments folded", {u"sub\\..\\a.png"}, inCurrentDirectory(u"a.png"), u"", u""},
        {"folder made absolute", {u"--templates-dir", u"tpl\\.\\x"}, u"", inCurrentDirectory(u"tpl\\x"), u""},
        {"empty argument skipped", {u"", u"a.png"}, inCurrentDirectory(u"a.png"), u"", u""},
    };
    for (const Case& c : cases) {
        // The parser gets the whole argument list with the program name in front, so the rows list
        // only what follows it. Without this entry the first argument of a row would take the
        // program's place.
        std::vector<std::u16string> args = {u"Tarnwick.exe"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandLine have = parseCommandLine(args);
        EXPECT_EQ(have.imagePath, c.image) << c.name;
        EXPECT_EQ(have.templatesDir, c.templates) << c.name;
        EXPECT_EQ(have.favoritesDir, c.favorites) << c.name;
        // The flag's expected value is derived from the folder: no row passes an empty value to
        // --favorites-dir, so an empty expectation means the option was not given.
        EXPECT_EQ(have.favoritesDirFromOption, !c.favorites.empty()) << c.name;
    }
}

TEST(SettingsPathTest, FollowsTheFavoritesOptionOnly) {
    EXPECT_EQ(settingsPathFor(u"C:\\Users\\u\\AppData\\Local\\Tarnwick", u"D:\\lib\\fav", true), u"D:\\lib\\settings.ini");
    EXPECT_EQ(settingsPathFor(u"C:\\data", u"D:\\lib\\fav\\", true), u"D:\\lib\\settings.ini");
    EXPECT_EQ(settingsPathFor(u"C:\\data", u"D:\\fav", true), u"D:\\settings.ini");
    EXPECT_EQ(settingsPathFor(u"C:\\data", u"C:\\data\\favorites", false), u"C:\\data\\settings.ini");
}

class SettingsFileTest : public ::testing::Test {
protected:
    // The body follows the section header directly, so it must consist of key lines only, each
    // ended by \r\n.
    void writeIni(const std::string& body) { test::writeText(settingsPath_, "[UI]\r\n" + body); }

    TempDir dir_;
    // Must stay declared after dir_: members are initialized in declaration order and this
    // initializer calls dir_.file. Nothing is created on disk until writeIni runs.
    const std::u16string settingsPath_ = dir_.file(u"settings.ini");
};

TEST_F(SettingsFileTest, ViewSettingsAreClampedOnReading) {
    struct Case {
        const char* body;
        int detailTab;
        bool paired;
        bool details;
        std::u16string source;
    };
    // detailTab is held within 0 to 3, so 7 gives 3 and -2 gives 0. A missing key gives the
    // default 1, but text that is no number reads as 0, which is a different result. For paired a
    // value other than 0, such as 5, counts as true. The long source of 40 characters is cut to
    // 31: the 26 letters and the digits 0 to 4.
    const Case cases[] = {
        {"", 1, false, false, u"generated"},
        {"detailTab=7\r\n", 3, false, false, u"generated"},
        {"detailTab=-2\r\n", 0, false, false, u"generated"},
        {"detailTab=abc\r\npaired=5\r\ndetails=1\r\n", 0, true, true, u"generated"},
        {"source=hires\r\npaired=0\r\n", 1, false, false, u"hires"},
        {"source=abcdefghijklmnopqrstuvwxyz0123456789ABCD\r\n", 1, false, false, u"abcdefghijklmnopqrstuvwxyz01234"},
    };
    for (const Case& c : cases) {
        writeIni(c.body);
        const UiSettings read = loadUiSettings(settingsPath_);
        EXPECT_EQ(read.detailTab, c.detailTab) << c.body;
        EXPECT_EQ(read.paired, c.paired) << c.body;
        EXPECT_EQ(read.details, c.details) << c.body;
        EXPECT_EQ(read.source, c.source) << c.body;
    }
    // Counts the expected literal itself, so the last row really proves a cut at 31 characters and
    // not at a miscounted length.
    EXPECT_EQ(std::u16string(u"abcdefghijklmnopqrstuvwxyz01234").size(), 31u);
}

// writeIni is deliberately not called here. The values must equal those of the empty section in
// the test above, so a first start and an empty file behave alike.
TEST_F(SettingsFileTest, MissingFileGivesDefaults) {
    const UiSettings read = loadUiSettings(settingsPath_);
    EXPECT_FALSE(read.paired);
    EXPECT_FALSE(read.details);
    EXPECT_EQ(read.detailTab, 1);
    EXPECT_EQ(read.source, u"generated");
    EXPECT_FALSE(test::fileExists(settingsPath_)) << "reading must not create the file";
}

TEST_F(SettingsFileTest, PlacementKeysAreClampedAndTurnedBackIntoScreenCoordinates) {
    // x is clamped to -1000000 and workOffsetX to 32768, while y=40 and workOffsetY=-3 are in
    // range and stay as they are.
    writeIni("placement=1\r\nx=-5000000\r\ny=40\r\nwidth=900\r\nheight=99999\r\nworkOffsetX=40000\r\nworkOffsetY=-3\r\n");
    const SavedPlacement saved = readSavedPlacement(settingsPath_);
    EXPECT_TRUE(saved.enabled);
    EXPECT_EQ(saved.x, -1000000);
    EXPECT_EQ(saved.height, 99999) << "kept as read for the size test";
    EXPECT_EQ(saved.workOffsetX, 32768);
    // The screen position is the saved position plus the offset: 40 - 3 = 37 for the top. The
    // height is limited to 32768 only here, while saved.height keeps 99999, so the size test can
    // still see that the file held an impossible value.
    const RECT screen = savedScreenRect(saved);
    EXPECT_EQ(screen.left, -1000000 + 32768);
    EXPECT_EQ(screen.top, 37);
    EXPECT_EQ(screen.right - screen.left, 900);
    EXPECT_EQ(screen.bottom - screen.top, 32768);
    // The last rectangle is big enough to hold the whole window, so the refusal can come only from
    // the height and not from a bad position.
    EXPECT_FALSE(isSavedPlacementCandidate(saved, screen, RECT{-2000000, -2000000, 2000000, 2000000}))
        << "a height over 32768 is not a saved window";

    // Size and position are acceptable here, which leaves the value of placement as the only thing
    // under test.
    writeIni("placement=2\r\nx=10\r\ny=10\r\nwidth=900\r\nheight=700\r\n");
    const SavedPlacement notOne = readSavedPlacement(settingsPath_);
    EXPECT_FALSE(notOne.enabled) << "only 1 enables the saved placement";
}

TEST_F(SettingsFileTest, AWriteThatFailsRaisesTheSettingsMessage) {
    CreateDirectoryW(wide(settingsPath_), nullptr);  // a folder where the file should be
    try {
        writeUiSetting(settingsPath_, L"paired", u"1");
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below cannot swallow it. It is reached only when the write did not raise.
        FAIL() << "writing into a folder must fail";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "表示設定を保存できません。");
    }
}

// The main window's outer rectangle, in screen pixels.
RECT windowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// The primary monitor holds the point (0, 0), which is how it is found. rcWork leaves out the
// taskbar, and cbSize must be set before the call because GetMonitorInfoW reads it to tell which
// structure it was given.
RECT primaryWorkArea() {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

class PlacementTest : public ::testing::Test {
protected:
    // Runs also after a failed ASSERT has left the test early, so no window stays open for the
    // next test. It comes before dir_ is destroyed, because closing still writes settings.ini into
    // that folder. Tests that closed the window themselves come through here again, so a close
    // with nothing open must also report success.
    void TearDown() override { EXPECT_TRUE(test::closeMainWindow()); }
    void writeIni(const std::string& body) { test::writeText(dir_.file(u"settings.ini"), "[UI]\r\n" + body); }
    TempDir dir_;
};

TEST_F(PlacementTest, FirstRunOpensNearThePrimaryCornerAtTheFirstRunSize) {
    HWND window = test::startMainWindow(dir_);
    ASSERT_NE(window, nullptr);
    const RECT work = primaryWorkArea();
    const int dpi = static_cast<int>(GetDpiForWindow(window));
    const RECT have = windowRect(window);
    EXPECT_EQ(have.left, work.left + 20);
    EXPECT_EQ(have.top, work.top + 20);
    // The first-run size is 1100 x 840 DIP, reduced to what is left after the 20 pixel margin but
    // never below 720 x 560 DIP. At 96 DPI a work area of 1920 x 1040 gives 1100 x 840, and one of
    // 800 x 600 gives 780 x 580. On a smaller area the minimum wins, even if the window then
    // reaches past the edge.
    const int wantWidth = std::max(MulDiv(720, dpi, 96), std::min<int>(work.right - work.left - 20, MulDiv(1100, dpi, 96)));
    const int wantHeight = std::max(MulDiv(560, dpi, 96), std::min<int>(work.bottom - work.top - 20, MulDiv(840, dpi, 96)));
    EXPECT_EQ(have.right - have.left, wantWidth);
    EXPECT_EQ(have.bottom - have.top, wantHeight);
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(PlacementTest, SavedRectangleIsRestoredOnlyWhenItFitsAndIsLargeEnough) {
    const RECT work = primaryWorkArea();
    struct Case {
        const char* name;
        int x, y, width, height;
        bool restored;
    };
    // Each refused row breaks one rule by a small amount. The sizes are in pixels against limits
    // in DIP, so 719 and 559 are one below the limit at 96 DPI. The last row starts 800 pixels
    // before the right edge with a width of 900 and so ends 100 pixels beyond it.
    const Case cases[] = {
        {"inside the work area", 100, 60, 900, 700, true},
        {"narrower than 720 DIP", 100, 60, 719, 700, false},
        {"lower than 560 DIP", 100, 60, 900, 559, false},
        {"reaching past the work area", static_cast<int>(work.right) - 800, 60, 900, 700, false},
    };
    for (const Case& c : cases) {
        writeIni("placement=1\r\nx=" + std::to_string(c.x) + "\r\ny=" + std::to_string(c.y) + "\r\nwidth=" +
                 std::to_string(c.width) + "\r\nheight=" + std::to_string(c.height) + "\r\n");
        HWND window = test::startMainWindow(dir_);
        ASSERT_NE(window, nullptr) << c.name;
        const RECT have = windowRect(window);
        if (c.restored) {
            // The saved x and y count from the corner of the work area, so that corner is added to
            // get screen coordinates.
            EXPECT_EQ(have.left, work.left + c.x) << c.name;
            EXPECT_EQ(have.top, work.top + c.y) << c.name;
            EXPECT_EQ(have.right - have.left, c.width) << c.name;
            EXPECT_EQ(have.bottom - have.top, c.height) << c.name;
        } else {
            EXPECT_EQ(have.left, work.left + 20) << c.name << ": first-run placement";
            EXPECT_EQ(have.top, work.top + 20) << c.name;
        }
        ASSERT_TRUE(test::closeMainWindow()) << c.name;
        // Closing has just written a settings.ini of its own. Removing it makes the next case
        // start from its own keys alone.
        DeleteFileW(wide(dir_.file(u"settings.ini")));
    }
}

TEST_F(PlacementTest, SavedMaximizedWindowOpensMaximized) {
    // showCmd=3 is SW_SHOWMAXIMIZED. The rectangle is one that would be restored, so the saved
    // placement is not refused before showCmd matters.
    writeIni("placement=1\r\nx=100\r\ny=60\r\nwidth=900\r\nheight=700\r\nshowCmd=3\r\n");
    HWND window = test::startMainWindow(dir_);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsZoomed(window));
}

TEST_F(PlacementTest, CloseWritesEveryKeyInOrderAndTheNextStartReadsThemBack) {
    HWND window = test::startMainWindow(dir_);
    ASSERT_NE(window, nullptr);
    const RECT work = primaryWorkArea();
    // Placed relative to the work area, so the file must hold x=130 and y=70 wherever the taskbar
    // is.
    SetWindowPos(window, nullptr, work.left + 130, work.top + 70, 960, 720, SWP_NOZORDER | SWP_NOACTIVATE);
    MainWindowState* state = mainWindowStateOf(window);
    ASSERT_NE(state, nullptr);
    // All four values differ from the defaults, so reading them back below cannot succeed just
    // because the file was ignored. They are set in memory only; the close is what puts them on
    // disk.
    state->settings.paired = true;
    state->settings.details = true;
    state->settings.detailTab = 2;
    state->settings.source = u"hires";
    ASSERT_TRUE(test::closeMainWindow());

    const std::string ini = test::readText(dir_.file(u"settings.ini"));
    // The two offsets are looked up without a value because it depends on the monitor the test
    // runs on.
    const char* keys[] = {"paired=1",  "source=hires", "details=1", "detailTab=2", "x=130",       "y=70",
                          "width=960", "height=720",   "showCmd=1", "placement=1", "workOffsetX=", "workOffsetY="};
    std::size_t at = 0;
    for (const char* key : keys) {
        // Each search begins where the previous key was found, so a key that was written earlier
        // in the file is not found and counts as out of order.
        const std::size_t found = ini.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order in:\n" << ini;
        at = found;
    }

    window = test::startMainWindow(dir_);
    ASSERT_NE(window, nullptr);
    // The first window's state ended with that window, so the pointer has to be fetched again for
    // the new one.
    state = mainWindowStateOf(window);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->settings.paired);
    EXPECT_TRUE(state->settings.details);
    EXPECT_EQ(state->settings.detailTab, 2);
    EXPECT_EQ(state->settings.source, u"hires");
    const RECT have = windowRect(window);
    EXPECT_EQ(have.left, work.left + 130);
    EXPECT_EQ(have.top, work.top + 70);
    EXPECT_EQ(have.right - have.left, 960);
    EXPECT_EQ(have.bottom - have.top, 720);
}

TEST_F(PlacementTest, MaximizedWindowSavesShowCommandThreeAndItsRestoredRectangle) {
    HWND window = test::startMainWindow(dir_);
    ASSERT_NE(window, nullptr);
    // Taken before maximizing: the file must keep this width, so that leaving the maximized state
    // after the next start gives back the old window and not one as large as the screen.
    const RECT before = windowRect(window);
    ShowWindow(window, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(window));
    ASSERT_TRUE(test::closeMainWindow());
    const std::string ini = test::readText(dir_.file(u"settings.ini"));
    EXPECT_NE(ini.find("showCmd=3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("width=" + std::to_string(before.right - before.left)), std::string::npos) << ini;
}

// A thread already in the multithreaded apartment cannot also be a
// single-threaded one: start-up goes on without its own apartment, and neither
// it nor endProgram may take away the reference the thread already holds.
TEST(StartupApartmentTest, AThreadInTheOtherApartmentKeepsItsOwnAcrossStartAndEnd) {
    TempDir dir;
    // Both results start as failures, so a step that never ran cannot pass for a success.
    HRESULT entered = E_FAIL;
    HRESULT afterEnd = E_FAIL;
    bool started = false;
    bool closed = false;
    // An apartment belongs to a thread, so a fresh one is used and the test runner's own thread is
    // left alone. The join comes before the checks, since the lambda writes to these locals by
    // reference.
    std::thread([&] {
        entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        started = test::startMainWindow(dir) != nullptr;
        closed = test::closeMainWindow();
        // S_FALSE while the thread is still in the apartment; S_OK when
        // endProgram left it, and it had to be entered anew.
        afterEnd = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // S_FALSE also counts as a success and adds a reference, so each of the two calls needs
        // its own CoUninitialize.
        if (SUCCEEDED(afterEnd)) CoUninitialize();
        if (SUCCEEDED(entered)) CoUninitialize();
    }).join();
    ASSERT_EQ(entered, S_OK);
    ASSERT_TRUE(started);
    EXPECT_TRUE(closed);
    EXPECT_EQ(afterEnd, S_FALSE);
}

}  // namespace
}  // namespace viewer
