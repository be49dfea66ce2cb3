// Drives Tarnwick.exe for tools/screenshot.sh. It runs inside the Wine
// virtual desktop the script opens ("explorer /desktop" puts only the
// programs it starts there), so it starts the program itself, as its child:
//
//   screenshot_driver FOLDER SECONDS TARNWICK_EXE IMAGE [--size WxH] [--empty-library]
//                     [--archive PICTURES] [--compare OTHER] SCENE...
//
// writes a small favorites library into FOLDER\fav and FOLDER\templates
// (none with --empty-library), indexes the images below PICTURES into the
// archive index the program derives from those folders, starts the program
// on IMAGE with them, waits until the image is read, gives the window a
// client area of W x H pixels when asked, and then shows each scene in turn:
//   info              the image-information tab
//   viewer            the viewer on the image (skipped when it has no preview)
//   favorites         the favorites tab
//   favorites-narrow  the favorites tab below 900 DIP, then the size before
//   dialog            the registration dialog over the image-information tab
//   archive           the archive window (command 405) showing every indexed image in
//                     its grid, once each thumbnail is made
//   archive-facets    the same on its "集計" page
//   compare           a compare window (command 406) of IMAGE and OTHER, chosen
//                     in the program's file dialog as a user chooses it
// For each it writes SCENE.txt (the crop "WIDTHxHEIGHT+X+Y" of the window
// to take; absent for a skipped scene) and ready-SCENE, and waits for the
// script's done-SCENE. At the end it closes the program and writes
// finished; a failure writes failed with the reason.
//
// The window classes, the reading text and the index path come from the
// program's own code: a renamed class, a new status text or a moved index
// cannot make the driver take a window that has not read its image or
// that lists nothing.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/control_ids.h"
#include "app/open_image.h"
#include "app/settings.h"
#include "app/single_instance.h"
#include "archive/archive_db.h"
#include "archive/indexer.h"
#include "archive/sqlite_db.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "compare_ui/compare_window.h"
#include "core/text.h"
#include "core/unique_handle.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "favorites/favorite.h"
#include "favorites/favorite_file.h"
#include "favorites_ui/registration_dialog.h"
#include "imaging/viewer_window.h"
#include "testing/files_win.h"
#include "testing/test_support.h"
#include "thumbnails/thumbnail_cache_path.h"

namespace {

using namespace viewer;

// The last layout pass and repaint after a change.
constexpr DWORD kSettleMs = 600;
constexpr DWORD kPollMs = 50;
// The viewer of an image with a preview opens at once; without one it never does.
constexpr ULONGLONG kViewerWaitMs = 5000;
// Narrow: below the 900 DIP where the category list becomes a drop-down.
constexpr int kNarrowWidthDip = 860;
constexpr int kNarrowHeightDip = 720;
constexpr DWORD kCloseWaitMs = 10000;

struct Run {
    std::u16string folder;
    ULONGLONG deadline = 0;
    UniqueHandle program;
    HWND window = nullptr;
    std::size_t archived = 0;  // images in the archive index, the rows its window must list
    std::u16string compareWith;  // the compare scene's second image
    std::string thumbnailCache;  // beside the index, WTF-8
};

// Where the script waits, the reason is written as the driver gives up.
struct Failure {
    std::string reason;
};

std::u16string inFolder(const Run& run, std::u16string_view name) { return joinWindowsPath(run.folder, name); }

void writeSignal(const Run& run, std::u16string_view name, const std::string& content = "") {
    if (!test::writeWholeFile(inFolder(run, name), content)) throw Failure{"cannot write " + toUtf8(name)};
}

bool programEnded(const Run& run) { return WaitForSingleObject(run.program.get(), 0) == WAIT_OBJECT_0; }

void waitForScript(const Run& run, const std::u16string& name) {
    const std::u16string path = inFolder(run, name);
    while (GetFileAttributesW(wide(path)) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() > run.deadline) throw Failure{"no " + toUtf8(name) + " from the script in time"};
        Sleep(kPollMs);
    }
}

// ---- the library ----

struct SampleFavorite {
    const char16_t* file;  // relative to the favorites folder, "/" between category and name
    const char16_t* kind;
    const char16_t* originType;
    const char16_t* originLabel;
    const char16_t* updated;
    const char16_t* body;  // the prompt, or the whole text of a "full" favorite
    const char16_t* negative;
};

// A dozen favorites in three categories and at the top level, of every
// origin and both kinds, as a user's library looks after a few weeks.
constexpr SampleFavorite kSampleFavorites[] = {
    {u"夕焼けの海.json", kKindPrompt, u"generated", u"生成後", u"2024-06-02T10:15:00Z",
     u"masterpiece, best quality, sunset, ocean, waves, orange sky, silhouette of a lighthouse", u"lowres, blurry"},
    {u"memo.json", kKindPrompt, u"manual", u"手入力", u"2024-05-20T08:00:00Z",
     u"1girl, solo, smile, short hair, school uniform", u"(worst quality:1.4), bad hands"},
    {u"ネガティブ共通.json", kKindPrompt, u"manual", u"手入力", u"2024-05-18T12:30:00Z", u"",
     u"(worst quality, low quality:1.4), lowres, bad anatomy, bad hands, text, error, missing fingers"},
    {u"風景/山と湖.json", kKindPrompt, u"generated", u"生成後", u"2024-06-01T06:00:00Z",
     u"mountain, lake, reflection, morning mist, pine trees\nwide shot", u"people"},
    {u"風景/夜の街.json", kKindPrompt, u"hires", u"Hires", u"2024-05-30T22:10:00Z",
     u"city at night, neon lights, rain, reflections", u"daylight"},
    {u"風景/桜並木.json", kKindPrompt, u"template", u"元入力 抽選前", u"2024-04-03T01:00:00Z",
     u"{cherry blossoms|autumn leaves}, path, petals, spring", u"lowres"},
    {u"風景/雪原.json", kKindFull, u"full", u"生成情報全文", u"2024-02-11T09:00:00Z",
     u"snowfield, blue sky\nNegative prompt: lowres\nSteps: 28, Sampler: Euler a, CFG scale: 7, Seed: 1234", u""},
    {u"人物/騎士.json", kKindPrompt, u"generated", u"生成後", u"2024-05-05T05:05:00Z",
     u"1boy, knight, silver armor, cape, castle", u"bad anatomy"},
    {u"人物/魔法使い.json", kKindPrompt, u"tipo", u"TIPO", u"2024-05-06T14:00:00Z",
     u"1girl, witch hat, holding staff, magic circle, glowing", u"extra fingers"},
    {u"人物/和服.json", kKindPrompt, u"generated", u"生成後", u"2024-03-21T10:00:00Z",
     u"1girl, kimono, obi, festival, lanterns", u""},
    {u"小物/ティーセット.json", kKindPrompt, u"manual", u"手入力", u"2024-01-15T15:15:00Z",
     u"still life, tea set, porcelain, sunlight, table", u"people, text"},
    {u"小物/古書.json", kKindFull, u"full", u"旧テンプレから取り込み", u"2023-12-24T18:00:00Z",
     u"old books, candle, desk, warm light\nSteps: 20", u""},
};

struct SampleFile {
    const char16_t* file;  // relative to FOLDER
    const char* bytes;
};

// A favorite cut short, listed as unreadable, and two old templates.
constexpr SampleFile kSampleFiles[] = {
    {u"fav/壊れたファイル.json", R"({"version":1,"kind":"prompt")"},
    {u"templates/旧テンプレA.txt", "masterpiece, best quality, 1girl, {smile|frown}\r\nNegative prompt: lowres\r\n"},
    {u"templates/旧テンプレB.txt", "landscape, {sunrise|sunset}, clouds\r\n"},
};

std::u16string windowsRelative(std::u16string_view relative) {
    std::u16string out(relative);
    for (char16_t& c : out) {
        if (c == u'/') c = u'\\';
    }
    return out;
}

void writeSample(const Run& run, std::u16string_view relative, const std::string& bytes) {
    const std::u16string path = inFolder(run, windowsRelative(relative));
    const std::u16string folder = path.substr(0, path.rfind(u'\\'));
    CreateDirectoryW(wide(folder), nullptr);  // may exist already
    if (!test::writeWholeFile(path, bytes)) throw Failure{"cannot write " + toUtf8(relative)};
}

void writeLibrary(const Run& run) {
    for (const SampleFavorite& sample : kSampleFavorites) {
        Favorite f = newFavorite();
        f.kind = sample.kind;
        if (f.kind == kKindPrompt) {
            f.prompt = sample.body;
            f.negative = sample.negative;
        } else {
            f.text = sample.body;
        }
        f.originType = sample.originType;
        f.originLabel = sample.originLabel;
        f.originImage = u"C:\\Users\\me\\Pictures\\00042.png";
        f.created = u"2024-05-01T03:04:05Z";
        f.updated = sample.updated;
        writeSample(run, u"fav/" + std::u16string(sample.file), toUtf8(favoriteToJson(f)));
    }
    for (const SampleFile& sample : kSampleFiles) writeSample(run, sample.file, sample.bytes);
}

// ---- the archive ----

// Indexed before the program starts, as a user's earlier tarnwick-info --index
// would have, into the file the program itself opens for these folders.
std::size_t indexPictures(Run& run, const std::u16string& pictures) {
    const std::u16string settings = settingsPathFor(u"", inFolder(run, u"fav"), true);
    try {
        run.thumbnailCache = thumbnailCachePath(toWtf8(archiveIndexPathFor(settings)));
        ArchiveDb db = openArchiveForIndex(toWtf8(archiveIndexPathFor(settings)), nullptr);
        IndexOptions options;
        // The JPEG reader needs COM on each reading thread.
        options.onReaderThread = [](const std::function<void()>& body) {
            test::ComApartment com;
            body();
        };
        const std::string paths[] = {toWtf8(pictures)};
        const WriteCounts counts = indexArchive(db, paths, options);
        if (counts.added == 0) throw Failure{"no images to index below " + toUtf8(pictures)};
        return counts.added;
    } catch (const std::exception& e) {
        throw Failure{"cannot index " + toUtf8(pictures) + ": " + e.what()};
    }
}

// ---- the program ----

std::u16string quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

UniqueHandle startProgram(const Run& run, const std::u16string& exe, const std::u16string& image) {
    std::u16string commandLine = quoted(exe) + u" --favorites-dir " + quoted(inFolder(run, u"fav")) +
                                 u" --templates-dir " + quoted(inFolder(run, u"templates")) + u" " + quoted(image);
    std::wstring mutableLine(wide(commandLine));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(wide(exe), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        throw Failure{"cannot start " + toUtf8(exe)};
    }
    UniqueHandle thread(process.hThread);
    return UniqueHandle(process.hProcess);
}

std::u16string statusText(HWND window) {
    wchar_t buffer[512] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(GetDlgItem(window, kIdStatus), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 2000, &ignored);
    return fromWide(buffer);
}

HWND visibleWindowOfClass(const wchar_t* className) {
    HWND window = FindWindowW(className, nullptr);
    return window && IsWindowVisible(window) ? window : nullptr;
}

// The main window once its status line has left the reading text.
HWND waitUntilRead(const Run& run) {
    bool sawReading = false;
    while (GetTickCount64() < run.deadline) {
        if (programEnded(run)) throw Failure{"Tarnwick.exe ended before it showed the image"};
        if (HWND window = visibleWindowOfClass(kMainWindowClass)) {
            const std::u16string status = statusText(window);
            if (status == kReadingStatus) {
                sawReading = true;
            } else if (sawReading || !status.empty()) {
                Sleep(kSettleMs);
                return window;
            }
        }
        Sleep(kPollMs);
    }
    throw Failure{"the main window did not finish reading the image in time"};
}

std::string cropOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    char crop[64];
    std::snprintf(crop, sizeof(crop), "%ldx%ld+%ld+%ld", rect.right - rect.left, rect.bottom - rect.top, rect.left,
                  rect.top);
    return crop;
}

void setClientSize(HWND window, int width, int height) {
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    SetWindowPos(window, nullptr, 0, 0, width + (outer.right - outer.left) - client.right,
                 height + (outer.bottom - outer.top) - client.bottom, SWP_NOZORDER | SWP_NOMOVE);
}

void showTab(HWND window, int tab) {
    const LRESULT current = SendMessageW(GetDlgItem(window, kIdTabs), TCM_GETCURSEL, 0, 0);
    if (current == tab) return;
    SendMessageW(window, WM_COMMAND, kCmdSwitchTab, 0);
    Sleep(kSettleMs);
}

ULONGLONG remainingMs(const Run& run) {
    const ULONGLONG now = GetTickCount64();
    return now < run.deadline ? run.deadline - now : 0;
}

HWND waitForWindowOfClass(const wchar_t* className, ULONGLONG limitMs) {
    const ULONGLONG limit = GetTickCount64() + limitMs;
    while (GetTickCount64() < limit) {
        if (HWND found = visibleWindowOfClass(className)) {
            Sleep(kSettleMs);
            return found;
        }
        Sleep(kPollMs);
    }
    return nullptr;
}

// The results list is filled by the window's first search; a picture taken
// before it would show an empty list.
void waitForResults(const Run& run, HWND archive) {
    HWND results = GetDlgItem(archive, kIdArchiveResults);
    while (GetTickCount64() < run.deadline) {
        DWORD_PTR rows = 0;
        if (SendMessageTimeoutW(results, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &rows) &&
            rows == run.archived) {
            Sleep(kSettleMs);
            return;
        }
        Sleep(kPollMs);
    }
    throw Failure{"the archive window did not list the " + std::to_string(run.archived) + " indexed images"};
}

// The program's open dialog (the common dialog's class, in the program's
// process): the file name typed into its name box and the dialog's OK.
void chooseInFileDialog(const Run& run, const std::u16string& path) {
    // The name box: cmb13 in the common dialog's explorer template, edt1 in
    // the old one.
    constexpr int kFileNameCombo = 0x47c;
    constexpr int kFileNameEdit = 0x480;
    while (GetTickCount64() < run.deadline) {
        HWND dialog = visibleWindowOfClass(L"#32770");
        HWND name = dialog ? GetDlgItem(dialog, kFileNameCombo) : nullptr;
        if (dialog && !name) name = GetDlgItem(dialog, kFileNameEdit);
        if (name) {
            Sleep(kSettleMs);
            SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide(path)));
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            return;
        }
        Sleep(kPollMs);
    }
    throw Failure{"the file dialog for the second image did not open"};
}

// The grid paints a neutral frame until a cell's thumbnail is made: the
// picture waits until the program's cache holds one for every image, and a
// moment more for the last ones to be painted.
std::size_t cachedThumbnails(const Run& run) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(run.thumbnailCache.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const SqliteDb db(raw);
    if (rc != SQLITE_OK) return 0;
    try {
        Statement count(db.get(), "SELECT count(*) FROM thumbnail");
        return count.step() ? static_cast<std::size_t>(count.integer(0)) : 0;
    } catch (const std::runtime_error&) {
        return 0;  // not made yet
    }
}

void waitForThumbnails(const Run& run) {
    while (GetTickCount64() < run.deadline) {
        if (cachedThumbnails(run) >= run.archived) {
            Sleep(kSettleMs);
            return;
        }
        Sleep(kPollMs);
    }
    throw Failure{"the archive grid did not make the thumbnails of the " + std::to_string(run.archived) + " indexed images"};
}

// The "集計" page, chosen as the arrow key on the page switch chooses it (a
// notification with a pointer cannot cross from this process), once its
// list holds the facets of the results.
void showFacetsPage(const Run& run, HWND archive) {
    PostMessageW(GetDlgItem(archive, kIdArchivePages), WM_KEYDOWN, VK_RIGHT, 0);
    HWND facets = GetDlgItem(archive, kIdArchiveFacets);
    while (GetTickCount64() < run.deadline) {
        DWORD_PTR rows = 0;
        if (IsWindowVisible(facets) && SendMessageTimeoutW(facets, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &rows) && rows > 0) {
            Sleep(kSettleMs);
            return;
        }
        Sleep(kPollMs);
    }
    throw Failure{"the archive window did not show the facets of its results"};
}

// Tells the script what to take, or that there is nothing, and waits until it took it.
void offer(const Run& run, const std::u16string& scene, HWND shown) {
    if (shown) writeSignal(run, scene + u".txt", cropOf(shown));
    writeSignal(run, u"ready-" + scene);
    waitForScript(run, u"done-" + scene);
}

void showScene(const Run& run, const std::u16string& scene) {
    HWND window = run.window;
    if (scene == u"info") {
        showTab(window, 0);
        offer(run, scene, window);
    } else if (scene == u"viewer") {
        showTab(window, 0);
        // The hidden "拡大" button's command opens the viewer when there is a preview.
        PostMessageW(window, WM_COMMAND, kIdZoomButton, 0);
        HWND viewerWindow = waitForWindowOfClass(kViewerClass, kViewerWaitMs);
        offer(run, scene, viewerWindow);
        if (viewerWindow) {
            SendMessageW(viewerWindow, WM_CLOSE, 0, 0);
            Sleep(kSettleMs);
        }
    } else if (scene == u"favorites") {
        showTab(window, 1);
        offer(run, scene, window);
    } else if (scene == u"favorites-narrow") {
        showTab(window, 1);
        RECT before{};
        GetWindowRect(window, &before);
        const UINT dpi = GetDpiForWindow(window);
        SetWindowPos(window, nullptr, 0, 0, MulDiv(kNarrowWidthDip, dpi, 96), MulDiv(kNarrowHeightDip, dpi, 96),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Sleep(kSettleMs);
        offer(run, scene, window);
        SetWindowPos(window, nullptr, 0, 0, before.right - before.left, before.bottom - before.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Sleep(kSettleMs);
    } else if (scene == u"dialog") {
        showTab(window, 0);
        // The dialog runs its own loop inside the command, so it is posted.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kIdRegister, BN_CLICKED), 0);
        HWND dialog = waitForWindowOfClass(kRegistrationClass, remainingMs(run));
        if (!dialog) throw Failure{"the registration dialog did not open"};
        offer(run, scene, dialog);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        Sleep(kSettleMs);
    } else if (scene == u"archive" || scene == u"archive-facets") {
        if (run.archived == 0) throw Failure{"the archive scenes need --archive PICTURES"};
        // Ctrl+F's command; posted, as the driver is another process.
        showTab(window, 0);
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
        HWND archive = waitForWindowOfClass(kArchiveWindowClass, remainingMs(run));
        if (!archive) throw Failure{"the archive window did not open"};
        waitForResults(run, archive);
        waitForThumbnails(run);
        if (scene == u"archive-facets") showFacetsPage(run, archive);
        offer(run, scene, archive);
        PostMessageW(archive, WM_CLOSE, 0, 0);
        Sleep(kSettleMs);
    } else if (scene == u"compare") {
        if (run.compareWith.empty()) throw Failure{"the compare scene needs --compare OTHER"};
        // Ctrl+M's command, then the second image in its file dialog.
        showTab(window, 0);
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kCmdCompare, 0), 0);
        chooseInFileDialog(run, run.compareWith);
        HWND compare = waitForWindowOfClass(kCompareWindowClass, remainingMs(run));
        if (!compare) throw Failure{"the compare window did not open"};
        offer(run, scene, compare);
        PostMessageW(compare, WM_CLOSE, 0, 0);
        Sleep(kSettleMs);
    } else {
        throw Failure{"no scene named " + toUtf8(scene)};
    }
}

int drive(Run& run, const std::vector<std::u16string>& args) {
    // FOLDER SECONDS TARNWICK_EXE IMAGE [--size WxH] [--empty-library] [--archive PICTURES] [--compare OTHER] SCENE...
    if (args.size() < 5) throw Failure{"usage: screenshot_driver FOLDER SECONDS TARNWICK_EXE IMAGE [options] SCENE..."};
    run.folder = args[0];
    run.deadline = GetTickCount64() + static_cast<ULONGLONG>(_wtoi(wide(args[1]))) * 1000;
    int width = 0;
    int height = 0;
    bool library = true;
    std::u16string pictures;
    std::vector<std::u16string> scenes;
    for (std::size_t i = 4; i < args.size(); ++i) {
        if (args[i] == u"--size" && i + 1 < args.size()) {
            if (std::swscanf(wide(args[++i]), L"%dx%d", &width, &height) != 2) throw Failure{"--size takes WxH"};
        } else if (args[i] == u"--empty-library") {
            library = false;
        } else if (args[i] == u"--archive" && i + 1 < args.size()) {
            pictures = args[++i];
        } else if (args[i] == u"--compare" && i + 1 < args.size()) {
            run.compareWith = args[++i];
        } else {
            scenes.push_back(args[i]);
        }
    }
    CreateDirectoryW(wide(inFolder(run, u"fav")), nullptr);
    CreateDirectoryW(wide(inFolder(run, u"templates")), nullptr);
    if (library) writeLibrary(run);
    if (!pictures.empty()) run.archived = indexPictures(run, pictures);

    run.program = startProgram(run, args[2], args[3]);
    run.window = waitUntilRead(run);
    if (width > 0 && height > 0) {
        setClientSize(run.window, width, height);
        Sleep(kSettleMs);
    }
    for (const std::u16string& scene : scenes) showScene(run, scene);

    PostMessageW(run.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(run.program.get(), kCloseWaitMs) != WAIT_OBJECT_0) throw Failure{"Tarnwick.exe did not close"};
    writeSignal(run, u"finished");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(fromWide(argv[i]));
    Run run;
    int status = 1;
    try {
        status = drive(run, args);
    } catch (const Failure& failure) {
        if (!run.folder.empty()) test::writeWholeFile(joinWindowsPath(run.folder, u"failed"), failure.reason);
        if (run.window) PostMessageW(run.window, WM_CLOSE, 0, 0);
    }
    return status;
}
