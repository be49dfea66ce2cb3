// Tarnwick.exe as separate processes: hand-over to a running copy, activation
// without a path, a hung receiver, settings.ini across two starts, hostile
// files and hostile hand-over messages sent from here, and a second start
// racing the first one's close.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cwchar>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "app/control_ids.h"
#include "app/single_instance.h"
#include "core/text.h"
#include "core/win_text.h"
#include "testing/harness.h"
#include "testing/mutants.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Compared as a whole string, so a change to the program's status wording has to be repeated here
// or the waits run into their time-outs.
constexpr char16_t kLoadedStatus[] = u"生成情報を読み取りました。Alt+P / Alt+N コピー · Ctrl+D 1面/並べる";

// Adds quotes and escapes nothing: an argument must not contain a quote or end in a backslash,
// which would escape the closing quote.
std::u16string quoted(const std::u16string& arg) {
    return u"\"" + arg + u"\"";
}

// Owns one started copy of the program and its two handles. Copying is deleted because a second
// owner would close the same handles again.
class Child {
public:
    Child(const std::vector<std::u16string>& args, const std::u16string& workingDir = u"") {
        std::u16string commandLine = quoted(exe());
        for (const std::u16string& arg : args) commandLine += u" " + quoted(arg);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // CreateProcessW may write into the command line it is given, so it gets a private,
        // writable buffer instead of the string built above.
        std::wstring mutableLine(wide(commandLine));
        // An empty workingDir is passed as null, which makes the child inherit the test's own
        // current directory. On failure started_ stays FALSE and the other methods have no process
        // to work on.
        started_ = CreateProcessW(wide(exe()), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  workingDir.empty() ? nullptr : wide(workingDir), &startup, &process_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Ends a copy that a failed assertion left running, so that it cannot pick up the next test's
    // hand-over. It asks with WM_CLOSE first, allows 5 seconds, then terminates with exit code 99.
    // A process that has already ended just has its handles closed.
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
    DWORD processId() const { return process_.dwProcessId; }
    bool running() const { return started_ && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code, or -1 when the process is still running after `limit`.
    int waitExit(std::chrono::milliseconds limit) const {
        // Any result other than a signalled process counts as still running. The exit code is read
        // only after the process has ended, because before that Windows reports a placeholder
        // value.
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<int>(code);
    }
    // This process's main window, once it is placed and shown.
    HWND findWindow(std::chrono::milliseconds limit) const {
        // The deadline is tested after a search, so a limit of 0 ms still makes one full pass over
        // the windows. The destructor and the checks for an absent window rely on that.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Search search{process_.dwProcessId, nullptr};
            // The return value is ignored on purpose: EnumWindows also returns FALSE when the
            // callback stops it after a match. The result is in search.found.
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
    // The process id tells this copy's window from another copy's, and the visibility test skips a
    // window that has been created but not yet shown. Returning FALSE ends the enumeration at the
    // first match.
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

// Sends WM_GETTEXT because GetWindowText does not fetch a control's text from another process,
// while the system carries this message's buffer across. A missing control, a time-out after 2
// seconds and an empty text all come back as an empty string, and longer texts are cut at 1023
// units.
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

// Polls every 20 ms until the text is exactly the wanted one. The text is read before the clock is
// checked, so one read takes place whatever the limit, and a slow last read can overrun it by up
// to 2 seconds.
bool waitText(HWND window, int id, const std::u16string& want, std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (remoteText(window, id) != want) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(20);
    }
    return true;
}

// Gives each test its own directory. Child objects are locals of the test body, so they are
// destroyed, and their processes ended, before dir_ goes away.
class ProcessTest : public ::testing::Test {
protected:
    // Points the program at folders inside the temporary directory instead of the user's own. The
    // settings test also finds settings.ini in that directory after a run with these arguments.
    std::vector<std::u16string> folderArgs() const {
        return {u"--favorites-dir", dir_.file(u"fav"), u"--templates-dir", dir_.file(u"templates")};
    }
    TempDir dir_;
};

TEST_F(ProcessTest, SecondStartWithARelativePathHandsItToTheRunningWindowAndEnds) {
    // The first copy runs in the temporary directory, where the sample image does not exist. It
    // can open the image only if the second copy sends a path already resolved against its own
    // directory.
    Child first(folderArgs(), dir_.text());
    ASSERT_TRUE(first.started());
    HWND window = first.findWindow(15s);
    ASSERT_NE(window, nullptr);

    // Relative to the second copy's own current directory, which the first does not share.
    Child second({u"webui-template-hires.png"}, test::hostPath(TARNWICK_SOURCE_DIR) + u"\\samples");
    ASSERT_TRUE(second.started());
    // Exit code 0 within the limit shows that the second copy ended by itself after the hand-over
    // and did not stay to open a window.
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
    // Confirms the starting state; without it the check for a restored window below could pass on
    // a window that was never minimized.
    ASSERT_TRUE(IsIconic(window));

    Child second({});
    EXPECT_EQ(second.waitExit(15s), 0);
    EXPECT_FALSE(IsIconic(window)) << "restored";
    // This is the hint the path line shows before any image is opened, so finding it again means
    // the activation carried no path.
    EXPECT_EQ(remoteText(window, kIdPathLine), u"画像をドロップ / Ctrl+O") << "nothing was opened";
    EXPECT_EQ(second.findWindow(0ms), nullptr);
}

TEST_F(ProcessTest, HungReceiverMakesTheSecondCopyOpenTheImageItself) {
    // A window of the program's class on a thread that never handles messages.
    HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A window's messages are handled by the thread that created it. This one blocks on an event
    // right after creating the window, so messages sent to it from another process are left
    // waiting.
    std::thread hung([&] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TarnwickWindow";
        RegisterClassW(&wc);
        HWND fake = CreateWindowExW(0, L"TarnwickWindow", L"hung", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    wc.hInstance, nullptr);
        // Signalled after the window exists, so the second copy cannot start before there is a
        // receiver for it to find.
        SetEvent(created);
        WaitForSingleObject(letGo, INFINITE);
        // DestroyWindow works only on the thread that created the window, so the clean-up has to
        // happen here.
        DestroyWindow(fake);
    });
    ASSERT_EQ(WaitForSingleObject(created, 5000), WAIT_OBJECT_0);

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::u16string> args = folderArgs();
    args.push_back(test::samplePath("webui-template-hires.png"));
    Child second(args);
    // The fake window has the same class but is neither visible nor in the second copy's process,
    // so findWindow cannot return it by mistake.
    HWND window = second.findWindow(20s);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Released after the time has been taken, since an earlier release would let the hand-over
    // finish. It also comes before the ASSERT below, which may leave the test while a joinable
    // thread must not be destroyed.
    SetEvent(letGo);
    hung.join();
    CloseHandle(letGo);
    CloseHandle(created);

    ASSERT_NE(window, nullptr) << "the second copy went on to open its own window";
    // The measured time also includes the program's start, so it is checked as a lower bound only.
    EXPECT_GE(waited, 2900ms) << "it waited for the hand-over time-out first";
    EXPECT_TRUE(waitText(window, kIdStatus, kLoadedStatus));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(second.waitExit(15s), 0);
}

// Reads the first key of that name and ignores sections. The leading newline ties the match to the
// start of a line, so "x" does not match inside a longer key, and the one added to ini lets the
// first line match too.
std::string keyValue(const std::string& ini, const std::string& key) {
    const std::string marker = "\n" + key + "=";
    const std::size_t at = ("\n" + ini).find(marker);
    if (at == std::string::npos) return "<missing>";
    // Takes the added newline off again: for ini "x=5" and key "x" the marker has 3 characters and
    // at is 0, so begin is 2, the position of the 5. Without a line end after the value, substr
    // stops at the end of the text.
    const std::size_t begin = at + marker.size() - 1;
    const std::size_t end = ini.find_first_of("\r\n", begin);
    return ini.substr(begin, end - begin);
}

TEST_F(ProcessTest, SettingsAreWrittenAtCloseAndReadBackClampedAtTheNextStart) {
    const std::u16string ini = dir_.file(u"settings.ini");
    {
        // The first copy starts with no settings file, so apart from the position and size set
        // here the values it writes are its defaults.
        Child first(folderArgs());
        HWND window = first.findWindow(15s);
        ASSERT_NE(window, nullptr);
        SetWindowPos(window, nullptr, 150, 90, 980, 730, SWP_NOZORDER | SWP_NOACTIVATE);
        PostMessageW(window, WM_CLOSE, 0, 0);
        // The file is complete only once the process has ended, so it must not be read before this
        // wait succeeds.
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
    // Too high a tab number comes back as 3, a negative one as 0, and a missing key as the default
    // 1.
    const Run runs[] = {{"7", "3"}, {"-2", "0"}, {nullptr, "1"}};
    // 40 characters, of which 31 are expected to survive the round trip: the alphabet and then
    // 01234.
    const std::string longSource = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    for (const Run& run : runs) {
        std::string edited = "[UI]\r\nsource=" + longSource + "\r\nplacement=1\r\nx=150\r\ny=90\r\nwidth=980\r\nheight=730\r\n";
        if (run.detailTab) edited += std::string("detailTab=") + run.detailTab + "\r\n";
        // Replaces the whole file, so no run sees a key that the previous copy wrote at its close.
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
        // What the program made of the edited values shows only in what it writes back, so each
        // run has to close cleanly before the file is read again.
        ASSERT_EQ(next.waitExit(15s), 0);
        const std::string again = test::readText(ini);
        EXPECT_EQ(keyValue(again, "detailTab"), run.wantDetailTab) << (run.detailTab ? run.detailTab : "missing");
        EXPECT_EQ(keyValue(again, "source"), longSource.substr(0, 31));
    }
}


// ---- Hostile input from outside ----

constexpr char16_t kLoadingStatus[] = u"画像と生成情報を読み取り中…";
constexpr char16_t kNoInfoStatus[] = u"生成情報なし。推測しません。詳細のRawも確認できます。";

// What the status line may show once a file has been read: one of the two
// outcomes, or the message of a reading failure as the user is meant to see it.
const std::set<std::u16string> kFinalStatuses = {
    kLoadedStatus,
    kNoInfoStatus,
    u"ファイルを開けません。場所とアクセス権を確認してください。",
    u"ファイルが読み取り上限を超えています。画像は128MBまでです。",
    u"ファイルの読み取りに失敗しました。",
    u"対応形式はPNG・WebP・JPEGです。",
    u"PNGファイルとして読み取れません。",
    u"PNGファイルの情報が途中で切れています。",
    u"生成情報が読み取り上限を超えています。",
    u"PNGの情報名が不正です。",
    u"PNGの情報の圧縮方式に対応していません。",
    u"PNGのテキスト情報が不正です。",
    u"圧縮された生成情報が壊れているか、4MBの上限を超えています。",
    u"生成情報の合計が読み取り上限を超えています。",
    u"JPEGの情報を読み取れません。",
};
// The caption decides which tooltip is acceptable: with this one it must be kPreviewTip, with
// kNoPreviewCaption it must be one of kImageErrors.
constexpr char16_t kPreviewShownCaption[] = u"クリック / Enterで拡大";
constexpr char16_t kNoPreviewCaption[] = u"プレビューを表示できません";
constexpr char16_t kPreviewTip[] = u"クリック / Enter / Spaceで拡大";

// What the preview's tooltip may show when the image could not be decoded:
// the decoder's messages and, when the file itself could not be read, the
// reading messages.
const std::set<std::u16string> kImageErrors = {
    u"画像を表示できません。破損または未対応の画像形式です。",
    u"画像サイズが表示上限を超えています（展開後256MBまで）。",
    u"invalid WebP image",
    u"WebP dimensions exceed limit",
    u"WebP decoder ABI mismatch",
    u"animated WebP requires animation decoder",
    u"WebP decoded image exceeds budget",
    u"WebP decode failed",
    u"WebP animation decoder ABI mismatch",
    u"invalid animated WebP image",
    u"animated WebP dimensions or frame count exceed limit",
    u"animated WebP canvas exceeds budget",
    u"animated WebP frames exceed budget",
    u"animated WebP frame decode failed",
    u"ファイルを開けません。場所とアクセス権を確認してください。",
    u"ファイルが読み取り上限を超えています。画像は128MBまでです。",
    u"ファイルの読み取りに失敗しました。",
};

// The tooltip text of one of the main window's controls in another process.
// The tooltip control takes TOOLINFOW by pointer, so the structure and the
// text buffer live in that process's memory.
std::u16string remoteTip(DWORD process, HWND main, int id) {
    struct Search {
        DWORD process;
        HWND owner;
        HWND found;
    } search{process, main, nullptr};
    EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[32] = {};
            GetClassNameW(window, name, 32);
            // A process can have several tooltip windows, so the match also requires the main
            // window as owner.
            if (owner == s.process && wcscmp(name, L"tooltips_class32") == 0 && GetWindow(window, GW_OWNER) == s.owner) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    HWND tool = GetDlgItem(main, id);
    // The three rights match the calls below: VM_OPERATION to allocate and free, VM_WRITE for the
    // structure and VM_READ for the text.
    HANDLE target = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
    if (!search.found || !tool || !target) {
        if (target) CloseHandle(target);
        return u"<no tooltip>";
    }
    constexpr std::size_t kUnits = 1024;
    // One block holds both parts: the TOOLINFOW at its start and 1024 two-byte units of text right
    // behind it.
    auto* remote = static_cast<char*>(
        VirtualAllocEx(target, nullptr, sizeof(TOOLINFOW) + kUnits * 2, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    std::vector<wchar_t> text(kUnits, L'\0');
    if (remote) {
        TOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = main;
        // The tool is identified by its parent window and by its control handle in uId, so both
        // must match what the program registered.
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        // This address is valid in the other process and must not be dereferenced here. The
        // structure is copied over byte for byte, so the test and the program need the same
        // pointer size.
        info.lpszText = reinterpret_cast<wchar_t*>(remote + sizeof(TOOLINFOW));
        DWORD_PTR ignored = 0;
        // Messages above WM_USER are not translated between processes, so the tooltip receives the
        // remote address as it is. That is why the structure has to be written there before the
        // message is sent.
        if (WriteProcessMemory(target, remote, &info, sizeof(info), nullptr) &&
            SendMessageTimeoutW(search.found, TTM_GETTEXTW, kUnits, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG,
                                2000, &ignored)) {
            // Reads one unit less than the buffer holds, so the last unit of text stays NUL and
            // the string is terminated whatever was read.
            ReadProcessMemory(target, remote + sizeof(TOOLINFOW), text.data(), (kUnits - 1) * 2, nullptr);
        }
        // MEM_RELEASE requires a size of 0 and frees the whole allocation.
        VirtualFreeEx(target, remote, 0, MEM_RELEASE);
    }
    CloseHandle(target);
    return fromWide(text.data());
}

// WM_COPYDATA as another program would send it; false when the message could
// not be delivered (time-out, a hung or vanished receiver).
bool sendCopyData(HWND window, ULONG_PTR dwData, const void* data, DWORD bytes, LRESULT& answer) {
    // WM_COPYDATA hands the receiver a copy of the data, so casting away const does not expose the
    // caller's buffer to changes.
    COPYDATASTRUCT copy{dwData, bytes, const_cast<void*>(data)};
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                             SMTO_ABORTIFHUNG, 5000, &result);
    // The receiver's reply, which means something only when the function returns true; after a
    // failed delivery it is 0, the same value as a refusal.
    answer = static_cast<LRESULT>(result);
    return sent != 0;
}

// The size is in bytes and includes the terminating NUL: "a.png" is sent as (5 + 1) * 2 = 12
// bytes. Success takes both delivery and the answer 1.
bool handOver(HWND window, const std::u16string& path) {
    LRESULT answer = 0;
    return sendCopyData(window, kCopyDataOpenImage, path.c_str(), static_cast<DWORD>((path.size() + 1) * 2), answer) &&
           answer == 1;
}

// WM_NULL has no effect, so a reply shows nothing more than that the window's thread is still
// handling messages.
bool answersWithin(HWND window, std::chrono::milliseconds limit) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, static_cast<UINT>(limit.count()), &ignored) != 0;
}

// The text of a message box the process shows, empty when there is none.
std::u16string messageBoxText(DWORD process) {
    struct Search {
        DWORD process;
        std::u16string text;
    } search{process, {}};
    EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            // #32770 is the class of the system's dialogs, which message boxes use.
            if (owner != s.process || wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
            // Stands in when no child has a long enough text, so that a box without one is still
            // reported.
            s.text = u"(a message box)";
            EnumChildWindows(
                window,
                [](HWND child, LPARAM text) -> BOOL {
                    wchar_t buffer[512] = {};
                    GetWindowTextW(child, buffer, 512);
                    // Texts of 8 units or fewer, such as button captions, are passed over. If
                    // several children qualify, the last one enumerated wins.
                    if (std::wcslen(buffer) > 8) *reinterpret_cast<std::u16string*>(text) = fromWide(buffer);
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&s.text));
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}

// Waits for the read that a hand-over started to end; the final status, or
// empty when it never ended.
std::u16string waitForRead(HWND window, std::chrono::milliseconds limit = 30s) {
    // Any status other than the loading text counts as the end of the read. The hand-over must
    // therefore have replaced the previous status by the time it is answered, or the old text
    // would be returned at once.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::u16string status = remoteText(window, kIdStatus);
        if (!status.empty() && status != kLoadingStatus) return status;
        if (std::chrono::steady_clock::now() >= deadline) return {};
        Sleep(5);
    }
}

// In what, a damaged copy has the file name followed by ", " and the kind of damage. The test
// counts the copies by that separator.
struct HostileFile {
    std::string what;
    std::vector<std::uint8_t> bytes;
};

// Every corpus file as it is, then about twenty damaged copies of each of the
// smaller ones (the animated WebP too, whatever its size: its decoder runs
// threads of its own).
std::vector<HostileFile> hostileFiles(std::string& note) {
    constexpr std::size_t kMutantBaseLimit = 256 * 1024;
    std::vector<HostileFile> files;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> bases;
    for (const std::u16string& path : test::corpusOrSampleImages(note)) {
        std::vector<std::uint8_t> bytes = test::readBytes(path);
        const std::string name = toUtf8(path.substr(path.find_last_of(u'\\') + 1));
        // Stores a copy of the bytes, because the same vector may be moved into bases just below.
        files.push_back({name, bytes});
        if (bytes.size() <= kMutantBaseLimit || name.find("animated") != std::string::npos) {
            bases.emplace_back(name, std::move(bytes));
        }
    }
    // Starts at a fixed value and goes up by one per base file, so each base has its own seed and
    // gets the same one as long as the list of files stays the same.
    std::uint32_t seed = 1;
    for (const auto& [name, bytes] : bases) {
        for (fixtures::Mutant& mutant : fixtures::mutantsOf(bytes, seed++)) {
            files.push_back({name + ", " + mutant.kind, std::move(mutant.bytes)});
        }
    }
    return files;
}

TEST_F(ProcessTest, HostileFilesOpenedOneAfterAnotherNeitherCrashNorHangTheWindow) {
    std::string note;
    const std::vector<HostileFile> files = hostileFiles(note);
    if (!note.empty()) std::cout << "[ note ] " << note << "\n";
    std::size_t mutants = 0;
    std::size_t lengthMutants = 0;
    for (const HostileFile& file : files) {
        if (file.what.find(", ") != std::string::npos) ++mutants;
        if (file.what.find(", length ") != std::string::npos) ++lengthMutants;
    }
    std::cout << "[ files ] " << files.size() << " of which " << mutants << " damaged copies\n";
    // Guards against an empty pass: if the generator or the corpus yielded too little, the loop
    // below would prove nothing and still succeed.
    ASSERT_GE(mutants, 100u);
    ASSERT_GE(lengthMutants, 30u) << "the structure of the files was followed";

    Child program(folderArgs());
    HWND window = program.findWindow(15s);
    ASSERT_NE(window, nullptr);
    // One name is reused for all the files, and its extension gives no hint of the format.
    // Overwriting it for the next file relies on the previous read having ended, which waitForRead
    // has established.
    const std::u16string target = dir_.file(u"hostile.img");
    std::size_t failed = 0;
    std::map<std::u16string, int> outcomes;
    for (const HostileFile& file : files) {
        test::writeBytes(target, file.bytes);
        ASSERT_TRUE(handOver(window, target)) << file.what << ": the window refused or did not answer";
        const std::u16string status = waitForRead(window);
        // Statuses and preview tooltips are tallied in the same map, with the "preview: " prefix
        // keeping the two apart in the summary.
        ++outcomes[status];
        ++outcomes[u"preview: " + remoteTip(program.processId(), window, kIdPreviewCanvas)];
        std::string problem;
        // The checks run from the most serious to the least and the first hit is reported. A dead
        // program comes first because it would make the later ones fail too and hide the cause.
        if (!program.running()) {
            problem = "the program ended";
        } else if (status.empty()) {
            problem = "the read did not end within 30 s";
        } else if (!kFinalStatuses.contains(status)) {
            problem = "status line shows \"" + toUtf8(status) + "\"";
        } else if (const std::u16string caption = remoteText(window, kIdPreviewCaption);
                   caption != kPreviewShownCaption && caption != kNoPreviewCaption) {
            problem = "preview caption shows \"" + toUtf8(caption) + "\"";
        } else if (const std::u16string tip = remoteTip(program.processId(), window, kIdPreviewCanvas);
                   caption == kPreviewShownCaption ? tip != kPreviewTip : !kImageErrors.contains(tip)) {
            // caption, declared in the condition before, is still in scope here, which is what
            // lets the tooltip be judged against the caption shown with it.
            problem = "the preview's tooltip shows \"" + toUtf8(tip) + "\"";
        } else if (const std::u16string box = messageBoxText(program.processId()); !box.empty()) {
            problem = "a message box: " + toUtf8(box);
        } else if (!answersWithin(window, 5s)) {
            problem = "the window does not answer";
        }
        if (!problem.empty()) {
            ADD_FAILURE() << file.what << ": " << problem;
            // A read that never ended holds the loading thread: nothing after it can be read.
            if (++failed == 10 || !program.running() || status.empty()) break;
        }
    }
    for (const auto& [status, count] : outcomes) std::cout << "[ " << count << " x ] " << toUtf8(status) << "\n";
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitExit(15s), 0);
}

// The texts a refused hand-over must leave as they were.
constexpr int kShownTextIds[] = {kIdPathLine,   kIdStatus,       kIdGeneratorLine, kIdFactsLine,
                                 kIdPromptText, kIdNegativeText, kIdPreviewCaption};

// Keeps the order of kShownTextIds, because changedTexts uses the same index for the text and for
// its id.
std::vector<std::u16string> shownTexts(HWND window) {
    std::vector<std::u16string> texts;
    for (int id : kShownTextIds) texts.push_back(remoteText(window, id));
    return texts;
}

// "111: a.png -> b.png" for every text that differs, its first 40 units.
std::string changedTexts(const std::vector<std::u16string>& before, const std::vector<std::u16string>& now) {
    std::string out;
    for (std::size_t i = 0; i < before.size() && i < now.size(); ++i) {
        // Whole texts are compared even though only the first 40 units are printed, so a line can
        // show two equal excerpts when the difference lies further on.
        if (before[i] == now[i]) continue;
        out += std::to_string(kShownTextIds[i]) + ": " + toUtf8(before[i].substr(0, 40)) + " -> " +
               toUtf8(now[i].substr(0, 40)) + "\n";
    }
    return out;
}

TEST_F(ProcessTest, MalformedCopyDataFromAnotherProcessIsRefusedAndChangesNothing) {
    Child program(folderArgs());
    HWND window = program.findWindow(15s);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(handOver(window, test::samplePath("webui-template-hires.png")));
    ASSERT_EQ(waitForRead(window), kLoadedStatus);
    const std::vector<std::u16string> before = shownTexts(window);

    // A different image from the one on display, so a message that was accepted by mistake would
    // show up as a changed path or changed text.
    const std::u16string other = test::samplePath("novelai.png");
    std::vector<char16_t> good(other.begin(), other.end());
    good.push_back(u'\0');
    const DWORD goodBytes = static_cast<DWORD>(good.size() * 2);
    const std::vector<char16_t> noNul(other.begin(), other.end());
    // The extra unit gives the case of one byte past the NUL real memory to read from.
    std::vector<char16_t> pastNul = good;  // the NUL, then one byte of what follows
    pastNul.push_back(u'x');
    // One unit above the limit: 32,769 units make 65,538 bytes. It ends in a NUL like the valid
    // message, which leaves the size as the thing that is wrong.
    std::vector<char16_t> tooLong(kMaxCopyDataBytes / 2 + 1, u'a');  // 65,538 bytes with its NUL
    tooLong.back() = u'\0';
    std::vector<char16_t> huge(512 * 1024, u'a');
    huge.back() = u'\0';
    struct Case {
        const char* name;
        ULONG_PTR dwData;
        const void* data;
        DWORD bytes;
    };
    // The size and NUL cases pass 1 as dwData so that they get past the check of the message kind.
    // If kCopyDataOpenImage had another value, they would be refused for the kind alone and test
    // nothing further.
    const Case cases[] = {
        {"dwData 0", 0, good.data(), goodBytes},
        {"dwData 2", 2, good.data(), goodBytes},
        {"dwData all ones", ~ULONG_PTR{0}, good.data(), goodBytes},
        {"cbData 0", 1, good.data(), 0},
        {"null pointer, size 0", 1, nullptr, 0},
        {"odd cbData 1", 1, good.data(), 1},
        {"odd cbData 3", 1, good.data(), 3},
        {"odd cbData, one byte short", 1, good.data(), goodBytes - 1},
        {"odd cbData, one byte past the NUL", 1, pastNul.data(), goodBytes + 1},
        {"cbData 65,538", 1, tooLong.data(), static_cast<DWORD>(tooLong.size() * 2)},
        {"cbData 1 MiB", 1, huge.data(), static_cast<DWORD>(huge.size() * 2)},
        {"no NUL at the end", 1, noNul.data(), static_cast<DWORD>(noNul.size() * 2)},
    };
    for (const Case& c : cases) {
        LRESULT answer = -1;
        // A refusal must still be a delivered message: without this check a time-out would leave
        // answer at 0 and look like one.
        ASSERT_TRUE(sendCopyData(window, c.dwData, c.data, c.bytes, answer)) << c.name << ": not delivered";
        EXPECT_EQ(answer, 0) << c.name;
        EXPECT_TRUE(answersWithin(window, 5s)) << c.name;
        EXPECT_EQ(changedTexts(before, shownTexts(window)), "") << c.name << " changed what the window shows";
    }
    ASSERT_TRUE(program.running());

    LRESULT answer = 0;
    // Sends the same bytes that the first cases had refused, which shows that it was their dwData
    // and not the path that was turned down.
    ASSERT_TRUE(sendCopyData(window, kCopyDataOpenImage, good.data(), goodBytes, answer));
    EXPECT_EQ(answer, 1) << "a well-formed hand-over still works";
    EXPECT_EQ(waitForRead(window), kLoadedStatus);
    // Both images end in the same status, so the path line is what proves that the new one was
    // opened.
    EXPECT_EQ(remoteText(window, kIdPathLine), u"novelai.png");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitExit(15s), 0);
}

// All visible or hidden main windows of the program's class, of any process.
int programWindows() {
    // Hidden windows count as well, so a copy that is stuck before showing its window or after
    // hiding it is noticed too.
    int count = 0;
    EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
            wchar_t name[32] = {};
            GetClassNameW(window, name, 32);
            if (wcscmp(name, L"TarnwickWindow") == 0) ++*reinterpret_cast<int*>(lParam);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST_F(ProcessTest, SecondStartWhileTheFirstIsClosingNeitherHangsNorLeavesAWindow) {
    // A settings file that also carries a large section of something else
    // makes every profile write rewrite megabytes, so the first copy spends
    // most of a second inside its WM_CLOSE handling: a hand-over sent then
    // waits, and the closing window meets it while it stops its loader.
    std::string ini = "[UI]\r\nplacement=0\r\n[Other]\r\n";
    // At about 33 bytes a line this comes to some 3.3 MB.
    for (int i = 0; i < 100000; ++i) ini += "key" + std::to_string(i) + "=a value of some length\r\n";
    std::vector<std::u16string> secondArgs = folderArgs();
    secondArgs.push_back(test::samplePath("webui-template-hires.png"));

    enum class When { BeforeTheClose, JustAfterTheClose, LaterInTheClose, AfterTheFirstEnded };
    struct Case {
        const char* name;
        When when;
        bool wantOwnWindow;  // else the first copy took the path and the second just ended
    };
    const Case cases[] = {
        {"second start before the close", When::BeforeTheClose, false},
        {"second start 20 ms into the close", When::JustAfterTheClose, true},
        {"second start 150 ms into the close", When::LaterInTheClose, true},
        {"second start after the first ended", When::AfterTheFirstEnded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window left over from an earlier case could take the hand-over meant for this one and
        // falsify its result.
        ASSERT_EQ(programWindows(), 0);
        // Written again each time: a second copy that read the file while the
        // first was rewriting it writes back what it read at its own close.
        test::writeText(dir_.file(u"settings.ini"), ini);
        Child first(folderArgs());
        HWND window = first.findWindow(30s);
        ASSERT_NE(window, nullptr);

        // Each case starts the second copy at a different moment, but it has to outlive the
        // switch. Being declared after first, it is also destroyed before it.
        std::optional<Child> second;
        std::chrono::steady_clock::time_point closePosted;
        const auto postClose = [&] {
            closePosted = std::chrono::steady_clock::now();
            // Posted, not sent: the call returns at once, so the second copy can be started while
            // the first is still busy closing.
            PostMessageW(window, WM_CLOSE, 0, 0);
        };
        switch (c.when) {
        case When::BeforeTheClose:
            second.emplace(secondArgs);
            // The second copy must have ended before the close is posted, otherwise this case
            // would turn into a race like the next two.
            EXPECT_EQ(second->waitExit(15s), 0);
            postClose();
            break;
        case When::JustAfterTheClose:
        case When::LaterInTheClose:
            postClose();
            Sleep(c.when == When::JustAfterTheClose ? 20 : 150);
            second.emplace(secondArgs);
            break;
        case When::AfterTheFirstEnded:
            postClose();
            // Waiting here rules out any overlap, so the second copy starts with no receiver at
            // all.
            ASSERT_EQ(first.waitExit(30s), 0);
            second.emplace(secondArgs);
            break;
        }
        EXPECT_EQ(first.waitExit(30s), 0) << "the first copy ended";
        std::cout << "[ " << c.name << " ] the first copy ended "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closePosted).count()
                  << " ms after its close was posted\n";

        // If no window is wanted and the second copy has ended, there is nothing to look for. If
        // it is still running, the search goes ahead so that an unwanted window is found and
        // closed below.
        HWND own = c.wantOwnWindow || second->running() ? second->findWindow(30s) : nullptr;
        EXPECT_EQ(own != nullptr, c.wantOwnWindow);
        if (own) {
            EXPECT_EQ(waitForRead(own), kLoadedStatus) << "the second copy opened the image itself";
            EXPECT_TRUE(answersWithin(own, 5s));
            PostMessageW(own, WM_CLOSE, 0, 0);
        }
        // Exit code 0 is expected either way, whether the second copy handed over its path or was
        // closed through its own window.
        EXPECT_EQ(second->waitExit(30s), 0);
        EXPECT_EQ(programWindows(), 0) << "no window was left behind";
    }
}

}  // namespace
}  // namespace viewer
