/*
 * Starts the program's main window inside the test process, drives it with posted messages and
 * reads its controls back through Win32 calls. startMainWindow keeps the started program in
 * gStarted, and closeMainWindow ends it once the window is gone. In between the test pumps the
 * queue itself: pumpUntil and sendKeyMessage hand each message to processLoopMessage, but record
 * WM_QUIT in gQuitSeen. A message box blocks the thread that opens it, so MessageBoxAnswerer
 * clicks it from a thread of its own. Further helpers read and write files, pick test images and
 * build drop data.
 */
#include "testing/harness.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/dpi.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/startup.h"
#include "core/win_text.h"

namespace viewer::test {
namespace {

// WM_QUIT comes off the queue only once, so it is remembered here until the next startMainWindow
// clears it.
std::atomic<bool> gQuitSeen{false};
// The started program, holding the apartment start-up entered until the
// window is closed.
StartOutcome gStarted;
// Guards text_ and title_, which the watcher thread writes while a test may read them; one mutex
// serves every answerer.
std::mutex gBoxMutex;

std::filesystem::path fsPath(const std::u16string& path) {
    return std::filesystem::path(wide(path));
}

}  // namespace

// "/tmp/a.png" becomes "Z:\tmp\a.png". Each byte turns into one UTF-16 unit, so the path has to be
// ASCII.
std::u16string hostPath(const char* unixPath) {
    std::u16string out = u"Z:";
    for (const char* p = unixPath; *p; ++p) out.push_back(*p == '/' ? u'\\' : static_cast<char16_t>(*p));
    return out;
}

std::u16string samplePath(const char* name) {
    // hostPath turns the slashes inside the name; substr(2) then drops its "Z:", as the source
    // folder already carries one.
    return hostPath(TARNWICK_SOURCE_DIR) + u"\\samples\\" + hostPath(name).substr(2);
}

// A file that cannot be opened reads as empty, the same as one without content.
std::vector<std::uint8_t> readBytes(const std::u16string& path) {
    std::ifstream in(fsPath(path), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::u16string& path, const std::string& utf8) {
    writeBytes(path, std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
}

std::string readText(const std::u16string& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool fileExists(const std::u16string& path) {
    std::error_code ignored;
    // The error_code overload returns false where the other would throw. A folder counts as
    // existing too.
    return std::filesystem::exists(fsPath(path), ignored);
}

std::vector<std::u16string> corpusOrSampleImages(std::string& note) {
    namespace fs = std::filesystem;
    const auto isImage = [](const fs::path& file) {
        std::string extension = file.extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".webp";
    };
    const auto listed = [&](const fs::path& folder) {
        std::vector<std::u16string> files;
        std::error_code error;
        // A missing folder gives an empty range instead of an exception, which lets the samples
        // take over below. Subfolders are not searched.
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.is_regular_file() && isImage(entry.path())) files.push_back(entry.path().u16string());
        }
        // Directory order is unspecified; sorting gives each run the same sequence.
        std::sort(files.begin(), files.end());
        return files;
    };
    const fs::path corpus = fs::path(hostPath(TARNWICK_CORPUS_DIR)).lexically_normal();
    std::vector<std::u16string> files = listed(corpus);
    note.clear();
    if (files.empty()) {
        note = "no corpus images in " + corpus.string() + ": the repository's samples stand in for them";
        files = listed(fs::path(hostPath(TARNWICK_SOURCE_DIR)) / "samples");
    }
    return files;
}

HGLOBAL makeDrop(const std::vector<std::u16string>& files) {
    std::u16string list;
    // Every path ends in a null and one more closes the list: "a" and "b" give a, 0, b, 0, 0,
    // which is five units or 10 bytes after the header.
    for (const std::u16string& file : files) list += file + u'\0';
    list += u'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(char16_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(char16_t));
    GlobalUnlock(memory);
    return memory;
}

HWND startMainWindow(const TempDir& dir, const std::vector<std::u16string>& extraArgs, int showCmd,
                     LoaderReaders readers) {
    // Cleared before the start, or a quit left from an earlier window would satisfy
    // closeMainWindow too soon.
    gQuitSeen = false;
    std::vector<std::u16string> args = {u"Tarnwick.exe", u"--favorites-dir", dir.file(u"fav"), u"--templates-dir",
                                        dir.file(u"templates")};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // The favorites and templates folders lie in the test's temporary folder, and extraArgs follow
    // them on the command line.
    gStarted = startProgram(GetModuleHandleW(nullptr), showCmd, args, std::move(readers));
    return gStarted.mainWindow;
}

bool closeMainWindow(std::chrono::milliseconds limit) {
    if (!gStarted.mainWindow) return true;
    // A test may have closed the window itself; its quit message is still due.
    if (HWND window = mainWindowHandle()) PostMessageW(window, WM_CLOSE, 0, 0);
    // Both conditions matter: a WM_QUIT left in the queue after the window is gone would reach the
    // next test's pump.
    const bool closed = pumpUntil([] { return mainWindowHandle() == nullptr && quitSeen(); }, limit);
    if (closed) endProgram(gStarted);
    return closed;
}

// Empties the queue, then asks done, then looks at the clock, so even a limit of zero handles what
// is queued and checks once.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                gQuitSeen = true;
                continue;
            }
            processLoopMessage(message);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Wakes on new input or after 10 ms, so a condition that another thread fulfils without a
        // message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void pumpFor(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    // The extra second leaves the predicate, not the limit, to end the wait.
    pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, duration + std::chrono::seconds(1));
}

bool quitSeen() {
    return gQuitSeen.load();
}

// A child of the main window by id, null when there is none.
HWND child(int id) {
    HWND main = mainWindowHandle();
    return main ? GetDlgItem(main, id) : nullptr;
}

std::u16string text(int id) {
    HWND target = child(id);
    return target ? windowText(target) : std::u16string();
}

bool enabled(int id) {
    // A missing control gives a null handle, which reads as disabled; visible likewise returns
    // false for it.
    return IsWindowEnabled(child(id)) != FALSE;
}

bool visible(int id) {
    return IsWindowVisible(child(id)) != FALSE;
}

bool checked(int id) {
    return SendMessageW(child(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

RECT rectDip(int id) {
    RECT rect{};
    GetWindowRect(child(id), &rect);
    // Converts from screen to main window client coordinates; a RECT is passed as its two corner
    // points.
    MapWindowPoints(nullptr, mainWindowHandle(), reinterpret_cast<POINT*>(&rect), 2);
    // Without window state the base DPI applies.
    const int dpi = mainWindowStateOf(mainWindowHandle()) ? mainWindowStateOf(mainWindowHandle())->windowDpi : kBaseDpi;
    return {unscaled(rect.left, dpi), unscaled(rect.top, dpi), unscaled(rect.right, dpi), unscaled(rect.bottom, dpi)};
}

int listRowCount(int id) {
    return static_cast<int>(SendMessageW(child(id), LVM_GETITEMCOUNT, 0, 0));
}

std::u16string listText(int id, int row, int column) {
    // Zeroed, so a control that does not answer gives an empty text; longer cells are cut to 4095
    // characters.
    wchar_t buffer[4096] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 4096;
    SendMessageW(child(id), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return fromWide(buffer);
}

std::u16string clipboardText() {
    std::u16string result;
    if (!OpenClipboard(nullptr)) return result;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
            result = fromWide(locked);
            // The clipboard owns the data handle, so it is unlocked but not freed.
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return result;
}

void sendKeyMessage(const KeyMessage& key, HWND target) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE saved[256];
    std::copy(std::begin(keys), std::end(keys), saved);
    // The high bit, 0x80, marks a key as down. Generic and left-hand codes are set together so
    // that a lookup of either agrees.
    auto hold = [&](int vk, bool down) { keys[vk] = down ? 0x80 : 0; };
    hold(VK_CONTROL, key.ctrlHeld);
    hold(VK_LCONTROL, key.ctrlHeld);
    hold(VK_SHIFT, key.shiftHeld);
    hold(VK_LSHIFT, key.shiftHeld);
    hold(VK_MENU, key.altHeld);
    hold(VK_LMENU, key.altHeld);
    SetKeyboardState(keys);
    HWND to = target ? target : GetFocus();
    if (!to) to = mainWindowHandle();
    PostMessageW(to, key.message, key.virtualKey, key.lParam);
    // Handle just this key while the modifiers are held.
    MSG queued;
    // Messages queued ahead of the key are handled on the way, also under the changed key state.
    // The loop stops at the key, so later ones wait for the next pump.
    while (PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE)) {
        if (queued.message == WM_QUIT) {
            gQuitSeen = true;
            continue;
        }
        processLoopMessage(queued);
        if (queued.message == key.message && queued.wParam == key.virtualKey) break;
    }
    // Restores the table as it was, so the modifiers do not leak into later input.
    SetKeyboardState(saved);
}

void pressKey(unsigned virtualKey, bool ctrl, bool shift, bool alt, HWND target) {
    KeyMessage key;
    key.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    key.virtualKey = virtualKey;
    // Bit 0 gives a repeat count of 1 and bit 29 says Alt is down: 0x00000001 without Alt,
    // 0x20000001 with it.
    key.lParam = 1 | (alt ? (LPARAM{1} << 29) : 0);
    key.ctrlHeld = ctrl;
    key.shiftHeld = shift;
    key.altHeld = alt;
    sendKeyMessage(key, target);
}

MessageBoxAnswerer::MessageBoxAnswerer(int buttonId) : buttonId_(buttonId), watcher_([this] { watch(); }) {}

// The watcher sees stop_ at its next turn, after a sleep of 20 ms at most, so the join ends even
// when no box ever appeared.
MessageBoxAnswerer::~MessageBoxAnswerer() {
    stop_ = true;
    watcher_.join();
}

std::u16string MessageBoxAnswerer::boxText() const {
    std::lock_guard lock(gBoxMutex);
    return text_;
}

std::u16string MessageBoxAnswerer::boxTitle() const {
    std::lock_guard lock(gBoxMutex);
    return title_;
}

namespace {

struct BoxSearch {
    HWND found = nullptr;
};

// Takes the first visible top-level window of this process with the system dialog class "#32770".
// That covers other dialogs as well as message boxes. Returning FALSE ends the enumeration.
BOOL CALLBACK findBox(HWND window, LPARAM lParam) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process == GetCurrentProcessId() && wcscmp(className, L"#32770") == 0 && IsWindowVisible(window)) {
        reinterpret_cast<BoxSearch*>(lParam)->found = window;
        return FALSE;
    }
    return TRUE;
}

// A message box may hold its icon in a static control as well, so the one with the longest text is
// taken as the message.
BOOL CALLBACK longestStatic(HWND child, LPARAM lParam) {
    wchar_t className[16] = {};
    GetClassNameW(child, className, 16);
    if (_wcsicmp(className, L"Static") == 0) {
        auto& best = *reinterpret_cast<std::u16string*>(lParam);
        std::u16string current = windowText(child);
        if (current.size() > best.size()) best = current;
    }
    return TRUE;
}

}  // namespace

// Polls until a box appears, answers that one and ends; a second box needs another answerer.
void MessageBoxAnswerer::watch() {
    while (!stop_) {
        BoxSearch search;
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            std::u16string body;
            EnumChildWindows(search.found, longestStatic, reinterpret_cast<LPARAM>(&body));
            {
                std::lock_guard lock(gBoxMutex);
                text_ = body;
                title_ = windowText(search.found);
            }
            // Posted after the texts are stored, so they can be read as soon as this click has
            // closed the box. It imitates the notification the button itself would send.
            PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(buttonId_, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(search.found, buttonId_)));
            answered_ = true;
            return;
        }
        Sleep(20);
    }
}

}  // namespace viewer::test
