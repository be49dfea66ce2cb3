// Browsing a folder in the real main window, under Wine:
//   step     a step (Alt+Right) to a neighbour read ahead, key to painted,
//            against a cold open of the same file, opened to painted;
//   listing  a folder of 10,000 images listed on the loading thread, asked to
//            held, against a bare FindFirstFileW loop plus the sort on this
//            thread, with the longest WM_NULL round trip while it ran;
//   hold     Right held at 30 repeats a second through 200 images: the last
//            one shown and painted after the release, and the working set
//            along the way.
// Usage: tarnwick-bench-browse.exe RUNS IMAGE   (IMAGE: the 1024 x 1536 PNG)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/folder_browser.h"
#include "app/loader.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/open_image.h"
#include "app/startup.h"
#include "bench/bench_window_win.h"
#include "bench/timing.h"
#include "browsing/folder_listing.h"
#include "core/image_names.h"
#include "browsing/name_order.h"
#include "core/live_resources.h"
#include "core/text.h"
#include "core/win_text.h"

using namespace viewer;
using namespace viewer::bench;
namespace fs = std::filesystem;

namespace {

constexpr LPARAM kAltContext = LPARAM{1} << 29;
constexpr LPARAM kRepeated = LPARAM{1} << 30;
constexpr int kListedImages = 10'000;
constexpr int kHeldImages = 200;
constexpr int kRepeatMs = 33;  // Windows' fastest key repeat, about 30 a second

MainWindowState& state() {
    return *mainWindowStateOf(mainWindowHandle());
}

// Handles what is queued, waiting for more up to `ms`; false once the
// window is gone.
bool pumpOnce(DWORD ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        processLoopMessage(message);
    }
    return true;
}

template <typename Done>
bool pumpUntil(Done done, double limitSeconds = 60) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (secondsSince(start) > limitSeconds || !pumpOnce(5)) return false;
    }
    return true;
}

void paintNow() {
    RedrawWindow(mainWindowHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
}

bool shown(const std::u16string& path) {
    return state().currentImagePath == path && !state().isLoading;
}

void pressAltRight(bool repeated = false) {
    PostMessageW(mainWindowHandle(), WM_SYSKEYDOWN, VK_RIGHT, 1 | kAltContext | (repeated ? kRepeated : 0));
}

std::u16string copyInto(const fs::path& folder, const std::string& name, const std::vector<char>& bytes) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.u16string();
}

std::vector<char> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

std::string numbered(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d.png", i);
    return name;
}

// ---- step ----

void benchStep(int runs, const fs::path& root, const std::vector<char>& image) {
    const fs::path folder = root / "step";
    fs::create_directories(folder);
    std::vector<std::u16string> files;
    for (int i = 0; i < 4; ++i) files.push_back(copyInto(folder, numbered(i), image));
    std::vector<double> cold, step;
    for (int run = -1; run < runs; ++run) {  // run -1 warms both paths up
        // A cold open of files[2], by hand.
        const double coldSeconds = timeOnce([&] {
            openImage(state(), files[2]);
            if (!pumpUntil([&] { return shown(files[2]); })) std::abort();
            paintNow();
        });
        // Open files[0] by hand, step to files[1]; files[2] is then read ahead.
        openImage(state(), files[0]);
        if (!pumpUntil([&] { return shown(files[0]); })) std::abort();
        pressAltRight();
        if (!pumpUntil([&] { return shown(files[1]) && readAheadHolds(*state().loader, files[2]); })) std::abort();
        paintNow();
        const double stepSeconds = timeOnce([&] {
            pressAltRight();
            if (!pumpUntil([&] { return shown(files[2]); })) std::abort();
            paintNow();
        });
        if (run >= 0) {
            cold.push_back(coldSeconds);
            step.push_back(stepSeconds);
        }
    }
    printResult("step to a read-ahead neighbour, key to painted", median(step), "cold open of the same file", median(cold),
                runs);
}

// ---- listing ----

std::vector<std::u16string> bareListing(const std::u16string& folder) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(wide(folder + u"\\*"), &entry);
    if (find == INVALID_HANDLE_VALUE) std::abort();
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::u16string name = fromWide(entry.cFileName);
        if (isImageFileName(name)) names.push_back(std::move(name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end(), imageNameLess);
    return names;
}

// Sends WM_NULL to the window over and over from another thread and keeps the
// longest round trip, the way a user's click would wait for the window.
struct NullProbe {
    std::atomic<bool> stop{false};
    std::atomic<long long> longestMicros{0};
    std::atomic<long long> probes{0};
    std::thread thread;
    explicit NullProbe(HWND window) {
        thread = std::thread([this, window] {
            while (!stop) {
                const auto start = std::chrono::steady_clock::now();
                DWORD_PTR result = 0;
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
                const long long micros = static_cast<long long>(secondsSince(start) * 1e6);
                if (micros > longestMicros) longestMicros = micros;
                ++probes;
                Sleep(2);
            }
        });
    }
    NullProbe(const NullProbe&) = delete;
    NullProbe& operator=(const NullProbe&) = delete;
    ~NullProbe() {
        stop = true;
        thread.join();
    }
};

void benchListing(int runs, const fs::path& root, const std::vector<char>& image) {
    // Two folders alike: the browser lists a folder again when the shown
    // image comes from the other one.
    std::u16string shownIn[2];
    for (int f = 0; f < 2; ++f) {
        const fs::path folder = root / ("listing" + std::to_string(f));
        fs::create_directories(folder);
        shownIn[f] = copyInto(folder, "00000-0.png", image);
        // Names as generators write them: a counter and a seed.
        for (int i = 1; i < kListedImages; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%05d-%llu.png", i, 1000000007ull * static_cast<unsigned long long>(i));
            std::ofstream(folder / name).put('x');
        }
    }
    std::vector<double> listed, probedListing, bare, direct, watched;
    long long longest = 0;
    long long probes = 0;
    // Every other listing runs with the WM_NULL probe beside it. Under Wine each
    // probe is a round of wineserver calls, and the listing's own calls queue
    // behind them, so the listing's figure is taken without the probe and the
    // probed listings give the window's answer times (and their own length).
    for (int run = -2; run < 2 * runs; ++run) {  // the first two warm up
        const bool probed = (run + 2) % 2 == 1;
        const std::u16string& image = shownIn[(run + 2) % 2];
        const std::u16string folder = fs::path(image).parent_path().u16string();
        const double bareSeconds = timeOnce([&] {
            if (bareListing(folder).size() != kListedImages) std::abort();
        });
        // The loading thread's two calls, here: what the hand-over adds is the rest.
        const double directSeconds = timeOnce([&] {
            if (listImageFolder(folder)->size() != kListedImages) std::abort();
        });
        const double watchSeconds = timeOnce([&] { FolderWatch watch = watchFolder(folder); });
        openImage(state(), image);
        if (!pumpUntil([&] { return shown(image); })) std::abort();
        paintNow();
        const auto listOnce = [&] {
            return timeOnce([&] {
                browseFolder(state(), BrowseKey::Next, 0);  // asks for the listing, steps nowhere
                if (!pumpUntil([&] { return state().browser.names && state().browser.names->size() == kListedImages; }))
                    std::abort();
            });
        };
        if (!probed) {
            const double listedSeconds = listOnce();
            if (run >= 0) {
                listed.push_back(listedSeconds);
                bare.push_back(bareSeconds);
                direct.push_back(directSeconds);
                watched.push_back(watchSeconds);
            }
            continue;
        }
        NullProbe probe(mainWindowHandle());
        const double listedSeconds = listOnce();
        // Probing goes on a little longer, so the listing's whole span is covered.
        pumpUntil([&] { return false; }, 0.05);
        if (run >= 0) {
            probedListing.push_back(listedSeconds);
            longest = std::max(longest, probe.longestMicros.load());
            probes += probe.probes.load();
        }
    }
    printResult("listImageFolder on the loading thread, asked to held", median(listed),
                "FindFirstFileW loop + sort", median(bare), runs,
                "\"null_longest_s\": " + std::to_string(static_cast<double>(longest) / 1e6) +
                    ", \"null_probes\": " + std::to_string(probes) + ", \"probed_listing_s\": " +
                    std::to_string(median(probedListing)) + ", \"direct_s\": " + std::to_string(median(direct)) +
                    ", \"watch_s\": " + std::to_string(median(watched)));
}

// ---- hold ----

void benchHold(int runs, const fs::path& root, const std::vector<char>& image) {
    const fs::path folder = root / "hold";
    fs::create_directories(folder);
    std::vector<std::u16string> files;
    for (int i = 0; i <= kHeldImages; ++i) files.push_back(copyInto(folder, numbered(i), image));
    std::vector<double> afterRelease;
    std::vector<double> stepsShown;
    unsigned long long startSet = 0;
    unsigned long long peakSet = 0;
    unsigned long long endSet = 0;
    for (int run = 0; run < runs; ++run) {
        openImage(state(), files[0]);
        if (!pumpUntil([&] { return shown(files[0]); })) std::abort();
        paintNow();
        if (run == 0) startSet = systemResourceCounts().workingSetBytes;
        int distinctShown = 0;
        std::u16string lastSeen = files[0];
        const auto start = std::chrono::steady_clock::now();
        for (int press = 0; press < kHeldImages; ++press) {
            pressAltRight(press > 0);
            // Until the next repeat is due, the window works as it would.
            const double due = (press + 1) * kRepeatMs / 1000.0;
            while (secondsSince(start) < due) {
                pumpOnce(1);
                if (state().currentImagePath != lastSeen && !state().isLoading) {
                    lastSeen = state().currentImagePath;
                    ++distinctShown;
                }
            }
            if (press % 20 == 0) peakSet = std::max(peakSet, systemResourceCounts().workingSetBytes);
        }
        const double released = secondsSince(start);
        if (!pumpUntil([&] { return shown(files[kHeldImages]); })) std::abort();
        paintNow();
        afterRelease.push_back(secondsSince(start) - released);
        stepsShown.push_back(distinctShown);
        peakSet = std::max(peakSet, systemResourceCounts().workingSetBytes);
        endSet = systemResourceCounts().workingSetBytes;
    }
    printResult("Right held through 200 images: release to the last painted", median(afterRelease),
                "200 repeats at 33 ms", kHeldImages * kRepeatMs / 1000.0, runs,
                "\"working_set_start\": " + std::to_string(startSet) + ", \"working_set_peak\": " +
                    std::to_string(peakSet) + ", \"working_set_end\": " + std::to_string(endSet) +
                    ", \"images_shown_on_the_way\": " + std::to_string(median(stepsShown)) +
                    ", \"budget\": " + std::to_string(kReadAheadBudgetBytes));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS IMAGE [step,listing,hold]\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::vector<char> image = readAll(fs::path(toWide(std::string_view(argv[2]))));
    const std::string only = argc > 3 ? argv[3] : "step,listing,hold";
    if (image.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const fs::path root = fs::temp_directory_path() / ("tarnwick-bench-browse-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(root);
    const std::vector<std::u16string> args = {u"Tarnwick.exe", u"--favorites-dir", (root / "fav").u16string(),
                                              u"--templates-dir", (root / "templates").u16string()};
    StartOutcome started = startProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL, args);
    if (!started.mainWindow) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    if (only.find("step") != std::string::npos) benchStep(runs, root, image);
    if (only.find("listing") != std::string::npos) benchListing(runs, root, image);
    if (only.find("hold") != std::string::npos) benchHold(runs, root, image);
    closeBenchWindow(started);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
