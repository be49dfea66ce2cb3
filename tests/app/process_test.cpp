// Tarnwick.exe as separate processes: hand-over to a running copy, activation
// without a path, a hung receiver, and settings.ini across two starts.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/control_ids.h"
#include "core/win_text.h"
#include "tests/app/harness.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

constexpr char16_t kLoadedStatus[] = u"生成情報を読み取りました。Alt+P / Alt+N コピー · Ctrl+D 1面/並べる";

std::u16string quoted(const std::u16string& arg) {
    return u"\"" + arg + u"\"";
}

class Child {
public:
    Child(const std::vector<std::u16string>& args, const std::u16string& workingDir = u"") {
        std::u16string commandLine = quoted(exe());
        for (const std::u16string& arg : args) commandLine += u" " + quoted(arg);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        std::wstring mutableLine(wide(commandLine));
        started_ = CreateProcessW(wide(exe()), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  workingDir.empty() ? nullptr : wide(workingDir), &startup, &process_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (!started_) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            if (HWND window = findWindow(0ms)) PostMessageW(window, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(process_.hProcess, 5000) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    bool started() const { return started_ != FALSE; }
    // The exit code, or -1 when the process is still running after `limit`.
    int waitExit(std::chrono::milliseconds limit) const {
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<int>(code);
    }
    // This process's main window, once it is placed and shown.
    HWND findWindow(std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Search search{process_.dwProcessId, nullptr};
            EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
            if (search.found || std::chrono::steady_clock::now() >= deadline) return search.found;
            Sleep(20);
        }
    }
    static std::u16string exe() { return test::hostPath(TARNWICK_EXE); }

private:
    struct Search {
        DWORD process;
        HWND found;
    };
    static BOOL CALLBACK matchWindow(HWND window, LPARAM lParam) {
        auto& search = *reinterpret_cast<Search*>(lParam);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (process == search.process && wcscmp(name, L"TarnwickWindow") == 0 && IsWindowVisible(window)) {
            search.found = window;
            return FALSE;
        }
        return TRUE;
    }
    PROCESS_INFORMATION process_{};
    BOOL started_ = FALSE;
};

std::u16string remoteText(HWND window, int id) {
    HWND target = GetDlgItem(window, id);
    wchar_t buffer[1024] = {};
    DWORD_PTR copied = 0;
    if (!target || !SendMessageTimeoutW(target, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                                        2000, &copied)) {
        return {};
    }
    return fromWide(buffer);
}

bool waitText(HWND window, int id, const std::u16string& want, std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (remoteText(window, id) != want) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(20);
    }
    return true;
}

class ProcessTest : public ::testing::Test {
protected:
    std::vector<std::u16string> folderArgs() const {
        return {u"--favorites-dir", dir_.file(u"fav"), u"--templates-dir", dir_.file(u"templates")};
    }
    TempDir dir_;
};

TEST_F(ProcessTest, SecondStartWithARelativePathHandsItToTheRunningWindowAndEnds) {
    Child first(folderArgs(), dir_.text());
    ASSERT_TRUE(first.started());
    HWND window = first.findWindow(15s);
    ASSERT_NE(window, nullptr);

    // Relative to the second copy's own current directory, which the first does not share.
    Child second({u"webui-template-hires.png"}, test::hostPath(TARNWICK_SOURCE_DIR) + u"\\samples");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.waitExit(15s), 0);
    EXPECT_TRUE(waitText(window, kIdPathLine, u"webui-template-hires.png"));
    EXPECT_TRUE(waitText(window, kIdStatus, kLoadedStatus)) << "the first window read the handed-over path";

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.waitExit(15s), 0);
}

TEST_F(ProcessTest, SecondStartWithoutAPathOnlyRestoresTheRunningWindow) {
    Child first(folderArgs());
    HWND window = first.findWindow(15s);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));

    Child second({});
    EXPECT_EQ(second.waitExit(15s), 0);
    EXPECT_FALSE(IsIconic(window)) << "restored";
    EXPECT_EQ(remoteText(window, kIdPathLine), u"画像をドロップ / Ctrl+O") << "nothing was opened";
    EXPECT_EQ(second.findWindow(0ms), nullptr);
}

TEST_F(ProcessTest, HungReceiverMakesTheSecondCopyOpenTheImageItself) {
    // A window of the program's class on a thread that never handles messages.
    HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread hung([&] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TarnwickWindow";
        RegisterClassW(&wc);
        HWND fake = CreateWindowExW(0, L"TarnwickWindow", L"hung", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    wc.hInstance, nullptr);
        SetEvent(created);
        WaitForSingleObject(letGo, INFINITE);
        DestroyWindow(fake);
    });
    ASSERT_EQ(WaitForSingleObject(created, 5000), WAIT_OBJECT_0);

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::u16string> args = folderArgs();
    args.push_back(test::samplePath("webui-template-hires.png"));
    Child second(args);
    HWND window = second.findWindow(20s);
    const auto waited = std::chrono::steady_clock::now() - start;
    SetEvent(letGo);
    hung.join();
    CloseHandle(letGo);
    CloseHandle(created);

    ASSERT_NE(window, nullptr) << "the second copy went on to open its own window";
    EXPECT_GE(waited, 2900ms) << "it waited for the hand-over time-out first";
    EXPECT_TRUE(waitText(window, kIdStatus, kLoadedStatus));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(second.waitExit(15s), 0);
}

std::string keyValue(const std::string& ini, const std::string& key) {
    const std::string marker = "\n" + key + "=";
    const std::size_t at = ("\n" + ini).find(marker);
    if (at == std::string::npos) return "<missing>";
    const std::size_t begin = at + marker.size() - 1;
    const std::size_t end = ini.find_first_of("\r\n", begin);
    return ini.substr(begin, end - begin);
}

TEST_F(ProcessTest, SettingsAreWrittenAtCloseAndReadBackClampedAtTheNextStart) {
    const std::u16string ini = dir_.file(u"settings.ini");
    {
        Child first(folderArgs());
        HWND window = first.findWindow(15s);
        ASSERT_NE(window, nullptr);
        SetWindowPos(window, nullptr, 150, 90, 980, 730, SWP_NOZORDER | SWP_NOACTIVATE);
        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_EQ(first.waitExit(15s), 0);
    }
    const std::string written = test::readText(ini);
    const std::pair<const char*, const char*> want[] = {
        {"paired", "0"},  {"source", "generated"}, {"details", "0"}, {"detailTab", "1"},
        {"x", "150"},     {"y", "90"},             {"width", "980"}, {"height", "730"},
        {"showCmd", "1"}, {"placement", "1"},      {"workOffsetX", "0"}, {"workOffsetY", "0"},
    };
    for (const auto& [key, value] : want) EXPECT_EQ(keyValue(written, key), value) << key << " in\n" << written;

    struct Run {
        const char* detailTab;  // nullptr: the key is removed
        const char* wantDetailTab;
    };
    const Run runs[] = {{"7", "3"}, {"-2", "0"}, {nullptr, "1"}};
    const std::string longSource = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    for (const Run& run : runs) {
        std::string edited = "[UI]\r\nsource=" + longSource + "\r\nplacement=1\r\nx=150\r\ny=90\r\nwidth=980\r\nheight=730\r\n";
        if (run.detailTab) edited += std::string("detailTab=") + run.detailTab + "\r\n";
        test::writeText(ini, edited);
        Child next(folderArgs());
        HWND window = next.findWindow(15s);
        ASSERT_NE(window, nullptr);
        RECT rect{};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, 150);
        EXPECT_EQ(rect.top, 90);
        EXPECT_EQ(rect.right - rect.left, 980);
        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_EQ(next.waitExit(15s), 0);
        const std::string again = test::readText(ini);
        EXPECT_EQ(keyValue(again, "detailTab"), run.wantDetailTab) << (run.detailTab ? run.detailTab : "missing");
        EXPECT_EQ(keyValue(again, "source"), longSource.substr(0, 31));
    }
}

}  // namespace
}  // namespace viewer
