#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "favorites/favorite_path.h"
#include "favorites/favorite_save.h"
#include "favorites/win32_files.h"
#include "link_fixture.h"
#include "tests/favorites/folder_contents.h"

namespace viewer {
namespace {

using test::messageOf;
using test::treeOf;
using test::writeBytes;
using Tree = std::vector<std::string>;
namespace fs = std::filesystem;

// The shell's file operation needs a single-threaded apartment, as on the
// program's user-interface thread.
class RecycleBin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
    test::TempDir root;
};

Favorite savedIn(const test::TempDir& root, const std::u16string& name) {
    Favorite f = newFavorite();
    f.name = name;
    return saveFavorite(root.text(), f, false);
}

TEST_F(RecycleBin, MovesTheFileToTheTrashAndNothingElse) {
    // Wine's trash is $XDG_DATA_HOME/Trash; ctest points it into the build
    // folder so that no file ends up in the trash of the person running this.
    const std::u16string trash = test::windowsPathFromEnvironment("TARNWICK_TEST_TRASH");
    if (trash.empty()) GTEST_SKIP() << "TARNWICK_TEST_TRASH is not set; run through ctest";
    // A name no other run uses, so the trash entry is ours to remove.
    const std::u16string name = u"recycled-" + toWide(std::to_string(GetCurrentProcessId())) + u"-" +
                                toWide(std::to_string(GetTickCount64()));
    const Favorite f = savedIn(root, name);
    savedIn(root, u"kept");
    ASSERT_NO_THROW(moveFavoriteToRecycleBin(root.text(), f, nullptr));
    EXPECT_EQ(treeOf(root.path()), Tree{"kept.json"});

    const fs::path trashed = fs::path(trash) / "files" / fs::path(name + u".json");
    const fs::path info = fs::path(trash) / "info" / fs::path(name + u".json.trashinfo");
    EXPECT_TRUE(fs::is_regular_file(trashed)) << "the file was deleted instead of moved to the trash";
    std::error_code ignored;
    fs::remove(trashed, ignored);
    fs::remove(info, ignored);
}

// Wine decides on the first recycle of a process whether its trash
// ($XDG_DATA_HOME/Trash) can be used. The tests below therefore run in a
// child copy of this program whose XDG_DATA_HOME names a folder of their own;
// Wine builds the child's Unix environment from its Windows one.
constexpr char kChildVariable[] = "TARNWICK_RECYCLE_CHILD";

#define REQUIRE_RECYCLE_CHILD()                                                             \
    if (!std::getenv(kChildVariable)) {                                                    \
        GTEST_SKIP() << "runs in a child with its own trash, started by RecycleBinTrash"; \
    }

// Answers No to every shell dialog this process shows, until stopped.
class DialogRefuser {
public:
    DialogRefuser() : thread_([this] {
                          while (!stop_) {
                              Sleep(50);
                              EnumWindows(refuse, reinterpret_cast<LPARAM>(this));
                          }
                      }) {}
    ~DialogRefuser() {
        stop_ = true;
        thread_.join();
    }
    int refused() const { return refused_; }

private:
    static BOOL CALLBACK refuse(HWND window, LPARAM self) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        if (process == GetCurrentProcessId() && IsWindowVisible(window) && std::wstring(className) == L"#32770") {
            PostMessageW(window, WM_COMMAND, IDNO, 0);
            ++reinterpret_cast<DialogRefuser*>(self)->refused_;
        }
        return TRUE;
    }
    std::atomic<bool> stop_{false};
    std::atomic<int> refused_{0};
    std::thread thread_;
};

TEST_F(RecycleBin, ChildTrashUnusableFromTheStartAsksBeforeDeletingForGood) {
    REQUIRE_RECYCLE_CHILD();
    const Favorite f = savedIn(root, u"unrecyclable");
    {
        const DialogRefuser refuser;
        EXPECT_EQ(messageOf([&] { moveFavoriteToRecycleBin(root.text(), f, nullptr); }), kRecycleAbortedMessage);
    }
    EXPECT_EQ(treeOf(root.path()), Tree{"unrecyclable.json"}) << "deleted for good without asking";
}

TEST_F(RecycleBin, ChildTrashThatStopsTakingFilesIsNoSuccess) {
    REQUIRE_RECYCLE_CHILD();
    const fs::path trash = fs::path(test::windowsPathFromEnvironment("XDG_DATA_HOME")) / "Trash";
    const Favorite first = savedIn(root, u"first");
    const Favorite second = savedIn(root, u"second");
    ASSERT_NO_THROW(moveFavoriteToRecycleBin(root.text(), first, nullptr));
    ASSERT_TRUE(fs::is_directory(trash / "files"));
    // The trash folder becomes a file: nothing more can be moved there.
    fs::rename(trash, fs::path(trash).concat(".away"));
    writeBytes(trash, "not a folder");
    {
        const DialogRefuser refuser;
        EXPECT_EQ(messageOf([&] { moveFavoriteToRecycleBin(root.text(), second, nullptr); }), kRecycleFailedMessage);
    }
    EXPECT_EQ(treeOf(root.path()), Tree{"second.json"});
}

// Runs the child tests above, each in a copy of this program with a private
// trash folder prepared by `prepare`.
TEST(RecycleBinTrash, RunsEachCaseWithATrashOfItsOwn) {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::u16string dataHomeWindows = test::windowsPathFromEnvironment("XDG_DATA_HOME");
    if (!dataHome || dataHomeWindows.empty() || std::getenv(kChildVariable)) {
        GTEST_SKIP() << "XDG_DATA_HOME is not set; run through ctest";
    }
    struct Case {
        const char* test;
        void (*prepare)(const fs::path& home);
    };
    const Case cases[] = {
        {"ChildTrashUnusableFromTheStartAsksBeforeDeletingForGood",
         [](const fs::path& home) { writeBytes(home / "Trash", "not a folder"); }},
        {"ChildTrashThatStopsTakingFilesIsNoSuccess", [](const fs::path& home) { fs::create_directories(home); }},
    };
    wchar_t program[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    for (const Case& c : cases) {
        const std::string folder = std::string("child-") + c.test;
        const fs::path home = fs::path(dataHomeWindows) / folder;
        std::error_code ignored;
        fs::remove_all(home, ignored);
        c.prepare(home);

        ASSERT_TRUE(SetEnvironmentVariableW(L"XDG_DATA_HOME", wide(toWide(std::string(dataHome) + "/" + folder))));
        ASSERT_TRUE(SetEnvironmentVariableA(kChildVariable, "1"));
        std::wstring command = std::wstring(L"\"") + program + L"\" --gtest_filter=RecycleBin." +
                               std::wstring(c.test, c.test + std::char_traits<char>::length(c.test));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        const BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
        SetEnvironmentVariableW(L"XDG_DATA_HOME", wide(toWide(std::string(dataHome))));
        SetEnvironmentVariableA(kChildVariable, nullptr);
        ASSERT_TRUE(started) << GetLastError();
        const DWORD waited = WaitForSingleObject(child.hProcess, 120'000);
        if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 99);
        DWORD exitCode = 99;
        GetExitCodeProcess(child.hProcess, &exitCode);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        EXPECT_EQ(waited, WAIT_OBJECT_0) << c.test << " did not finish";
        EXPECT_EQ(exitCode, 0u) << c.test << " failed in its child (its output is above)";
        fs::remove_all(home, ignored);
    }
}

TEST_F(RecycleBin, MissingFileIsReportedAsNotMoved) {
    Favorite f = newFavorite();
    f.name = u"gone";
    f.path = root.file(u"gone.json");
    savedIn(root, u"kept");
    EXPECT_EQ(messageOf([&] { moveFavoriteToRecycleBin(root.text(), f, nullptr); }), kRecycleFailedMessage);
    EXPECT_EQ(treeOf(root.path()), Tree{"kept.json"});
}

TEST_F(RecycleBin, RefusesOldTemplatesAndUnreadableEntriesBeforeTheShell) {
    Favorite oldTemplate = savedIn(root, u"template");
    oldTemplate.isOldTemplate = true;
    EXPECT_EQ(messageOf([&] { moveFavoriteToRecycleBin(root.text(), oldTemplate, nullptr); }), kCannotDeleteMessage);
    Favorite unreadable = savedIn(root, u"unreadable");
    unreadable.loadError = u"お気に入りJSONを読み取れません。";
    EXPECT_EQ(messageOf([&] { moveFavoriteToRecycleBin(root.text(), unreadable, nullptr); }), kCannotDeleteMessage);
    EXPECT_EQ(treeOf(root.path()), (Tree{"template.json", "unreadable.json"}));
}

TEST_F(RecycleBin, RefusesFilesOutsideTheFolder) {
    test::TempDir elsewhere;
    writeBytes(elsewhere.path() / "x.json", "{}");
    Favorite outside = newFavorite();
    outside.name = u"x";
    outside.path = elsewhere.file(u"x.json");
    EXPECT_EQ(messageOf([&] { moveFavoriteToRecycleBin(root.text(), outside, nullptr); }), kOutsideFavoritesMessage);
    EXPECT_EQ(treeOf(elsewhere.path()), Tree{"x.json"});
}

}  // namespace
}  // namespace viewer
