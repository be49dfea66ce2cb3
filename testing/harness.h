// Starting the real main window inside a test process and looking at it the
// way a user would: control texts, states, places, list rows, the clipboard,
// and message boxes answered from a watcher thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/loader.h"
#include "testing/test_support.h"

namespace viewer::test {

// A path of the build machine ("/work/...") as Wine's Z: drive sees it.
std::u16string hostPath(const char* unixPath);
std::u16string samplePath(const char* name);  // the repository's samples/ folder
std::vector<std::uint8_t> readBytes(const std::u16string& path);
void writeBytes(const std::u16string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::u16string& path, const std::string& utf8);
std::string readText(const std::u16string& path);
bool fileExists(const std::u16string& path);

// Every image of the shared corpus of generator-written files. A checkout
// without the corpus beside it gets the repository's samples instead, and
// `note` says so (empty when the corpus was there).
std::vector<std::u16string> corpusOrSampleImages(std::string& note);

// A drop of these files as the shell makes it (DROPFILES in movable global
// memory), for WM_DROPFILES; DragFinish frees it.
HGLOBAL makeDrop(const std::vector<std::u16string>& files);

// Runs the program's start-up in this process, its folders inside `dir`
// (through the same command line the program parses): --favorites-dir
// dir\fav, --templates-dir dir\templates, then `extraArgs`. The settings file
// is therefore dir\settings.ini.
// `readers` is what its loading thread reads with (empty members: the real ones).
HWND startMainWindow(const TempDir& dir, const std::vector<std::u16string>& extraArgs = {},
                     int showCmd = SW_SHOWNORMAL, LoaderReaders readers = {});
// WM_CLOSE and pumps until the window is gone and its quit message arrived;
// false when that did not happen in time.
bool closeMainWindow(std::chrono::milliseconds limit = std::chrono::seconds(10));

// Handles queued messages through the program's own loop until `done` holds
// or the time runs out; returns whether it held.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
void pumpFor(std::chrono::milliseconds duration);
// True once a WM_QUIT went through one of the pumps (reset by startMainWindow).
bool quitSeen();

std::u16string text(int id);
bool enabled(int id);
bool visible(int id);
bool checked(int id);
// The control's window rectangle in the main window's client area, in DIP.
RECT rectDip(int id);
int listRowCount(int id);
std::u16string listText(int id, int row, int column);
std::u16string clipboardText();

// Sends a key through the program's loop with the given modifiers held in
// the thread's key state (the loop reads GetKeyState), to the focused window
// or to `target`.
void pressKey(unsigned virtualKey, bool ctrl = false, bool shift = false, bool alt = false, HWND target = nullptr);

// One key message exactly as given, handled through the program's loop while
// the thread's key state holds Ctrl, Shift and Alt as asked: for the cases
// where the message kind, its context bit and the key state disagree.
struct KeyMessage {
    UINT message = WM_KEYDOWN;
    unsigned virtualKey = 0;
    LPARAM lParam = 1;
    bool ctrlHeld = false;
    bool shiftHeld = false;
    bool altHeld = false;
};
void sendKeyMessage(const KeyMessage& key, HWND target);

// Watches for a message box ("#32770") of this process and presses a button.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(int buttonId);
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;
    ~MessageBoxAnswerer();
    // Text and title of the box it answered; empty until then.
    std::u16string boxText() const;
    std::u16string boxTitle() const;
    bool answered() const { return answered_.load(); }

private:
    void watch();
    int buttonId_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> answered_{false};
    std::u16string text_;
    std::u16string title_;
    std::thread watcher_;
};

}  // namespace viewer::test
