#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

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
#include "favorites/recycle_bin.h"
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
    void SetUp() override { ASSERT_TRUE(com.ok()); }
    test::ComApartment com{COINIT_APARTMENTTHREADED};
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

// A child that exits 0 proves nothing by itself: a filter that matches no test
// (a renamed case) or a skip exits 0 too. A child case that ran to its end
// leaves this file in its data folder, and the parent asks for it.
constexpr char kChildRanFile[] = "child-ran";

void markChildRan() {
    writeBytes(fs::path(test::windowsPathFromEnvironment("XDG_DATA_HOME")) / kChildRanFile, "ran");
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
    markChildRan();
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
    markChildRan();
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
        EXPECT_TRUE(fs::exists(home / kChildRanFile)) << c.test << " did not run to its end in its child";
        fs::remove_all(home, ignored);
    }
}

// The shell's file operation as it behaves on a volume without a recycle bin
// (a network share, a removable drive): a deletion cannot be recycled, so it
// deletes for good. Under FOF_NOCONFIRMATION it does so silently and reports
// success; FOF_WANTNUKEWARNING makes it ask first, and "No" skips the item
// and marks the operation aborted. Wine's own object is a stub, so this
// stand-in is what reaches the program's first path there.
class VolumeWithoutRecycleBin final : public IFileOperation {
public:
    explicit VolumeWithoutRecycleBin(bool answer) : answer_(answer) {}
    int questions() const { return questions_; }
    DWORD flags() const { return flags_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid != __uuidof(IUnknown) && iid != __uuidof(IFileOperation)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    // Lives on the test's stack; the count only has to balance.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }
    ULONG references() const { return references_; }

    HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD flags) override {
        flags_ = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeleteItem(IShellItem* item, IFileOperationProgressSink*) override {
        wchar_t* path = nullptr;
        const HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
        if (FAILED(hr)) return hr;
        queued_ = path;
        CoTaskMemFree(path);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PerformOperations() override {
        if (queued_.empty()) return E_UNEXPECTED;
        if ((flags_ & FOF_WANTNUKEWARNING) || !(flags_ & FOF_NOCONFIRMATION)) {
            ++questions_;
            if (!answer_) {
                aborted_ = TRUE;
                return S_OK;
            }
        }
        return DeleteFileW(queued_.c_str()) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }
    HRESULT STDMETHODCALLTYPE GetAnyOperationsAborted(WINBOOL* aborted) override {
        *aborted = aborted_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Advise(IFileOperationProgressSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressMessage(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressDialog(IOperationsProgressDialog*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProperties(IPropertyChangeArray*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItem(IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItems(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenameItem(IShellItem*, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenameItems(IUnknown*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveItem(IShellItem*, IShellItem*, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyItem(IShellItem*, IShellItem*, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteItems(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewItem(IShellItem*, DWORD, LPCWSTR, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }

private:
    bool answer_;
    ULONG references_ = 0;
    DWORD flags_ = 0;
    std::wstring queued_;
    WINBOOL aborted_ = FALSE;
    int questions_ = 0;
};

TEST_F(RecycleBin, VolumeWithoutARecycleBinAsksBeforeDeletingForGood) {
    struct Case {
        bool answer;
        Tree left;
        const char* message;  // nullptr: no error
    };
    const Case cases[] = {
        {false, Tree{"kept.json", "victim.json"}, kRecycleAbortedMessage},
        {true, Tree{"kept.json"}, nullptr},
    };
    for (const Case& c : cases) {
        const test::TempDir root;
        savedIn(root, u"kept");
        const Favorite f = savedIn(root, u"victim");
        VolumeWithoutRecycleBin volume(c.answer);
        const FileOperationFactory onThatVolume = [&](IFileOperation** operation) {
            volume.AddRef();
            *operation = &volume;
            return S_OK;
        };
        if (c.message) {
            EXPECT_EQ(messageOf([&] { moveFavoriteToRecycleBin(root.text(), f, nullptr, onThatVolume); }), c.message);
        } else {
            EXPECT_NO_THROW(moveFavoriteToRecycleBin(root.text(), f, nullptr, onThatVolume));
        }
        EXPECT_EQ(volume.questions(), 1) << "answer " << c.answer;
        EXPECT_EQ(treeOf(root.path()), c.left) << "answer " << c.answer;
        // Still a move to the recycle bin wherever there is one.
        EXPECT_EQ(volume.flags() & (FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE | FOF_NOERRORUI),
                  static_cast<DWORD>(FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE | FOF_NOERRORUI));
        EXPECT_EQ(volume.references(), 0u) << "the shell object was not released";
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
