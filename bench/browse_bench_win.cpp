// Browsing a folder in the real main window, under Wine:
//   step     a step (Alt+Right) to a neighbour read ahead, key to painted,
//            against a cold open of the same file, opened to painted; the
//            four copies of IMAGE carry texts of their own, so each step and
//            each open changes the prompts shown;
//   listing  a folder of 10,000 images listed on the loading thread, asked to
//            held, against a bare FindFirstFileW loop plus the sort on this
//            thread, with the longest WM_NULL round trip while it ran;
//   hold     Right held at 30 repeats a second through 200 images: the last
//            one shown and painted after the release, and the working set
//            along the way.
// Usage: tarnwick-bench-browse.exe RUNS IMAGE [step,listing,hold]   (IMAGE: the 1024 x 1536 PNG)
// With TARNWICK_BENCH_STEP_FOLDER set to a folder of one's own images, the
// step is timed through those instead, once for each extension stepped to.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
#include "testing/fixture_writers.h"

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

// The fixture with its "parameters" text replaced, so that each file of the
// step's folder shows other texts than its neighbours, as a user's folder does:
// a step that finds every text unchanged skips the edit controls' work.
std::vector<char> withParameters(const std::vector<char>& png, const std::string& parameters) {
    constexpr std::size_t kSignature = 8;
    std::vector<char> out(png.begin(), png.begin() + kSignature);
    bool replaced = false;
    for (std::size_t at = kSignature; at + 12 <= png.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
        const std::size_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        const std::size_t next = at + 12 + length;
        if (next > png.size()) break;
        const std::string type(png.data() + at + 4, 4);
        const bool parametersChunk = type == "tEXt" && length > 11 && std::memcmp(png.data() + at + 8, "parameters", 11) == 0;
        if (parametersChunk && !replaced) {
            const fixtures::Bytes chunk = fixtures::tEXt("parameters", parameters);
            out.insert(out.end(), chunk.begin(), chunk.end());
            replaced = true;
        } else {
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.begin() + static_cast<std::ptrdiff_t>(next));
        }
        at = next;
    }
    if (!replaced) std::abort();
    return out;
}

// A WebUI infotext of the usual shape whose prompt, negative prompt and seed
// differ with `i`, the prompts a few hundred to about two thousand characters long.
std::string variedParameters(int i) {
    static const char* const kTags[] = {"masterpiece", "best quality", "1girl", "solo", "long hair", "looking at viewer",
                                        "smile", "school uniform", "cherry blossoms", "(detailed background:1.2)",
                                        "depth of field", "sunlight", "wind", "floating hair", "<lora:add_detail:0.6>",
                                        "[red|blue] ribbon", "absurdres", "night sky", "lantern", "river"};
    constexpr int kTagCount = sizeof kTags / sizeof kTags[0];
    std::string prompt = "scene " + std::to_string(i);
    const int tags = 40 + 60 * (i % 4);
    for (int t = 0; t < tags; ++t) prompt += std::string(", ") + kTags[(t * 7 + i) % kTagCount];
    std::string negative = "(worst quality, low quality:1.4), lowres, bad anatomy, bad hands, text, error " + std::to_string(i);
    for (int t = 0; t < 10 + 5 * i; ++t) negative += ", extra digit " + std::to_string(t);
    return prompt + "\nNegative prompt: " + negative + "\nSteps: " + std::to_string(20 + i) +
           ", Sampler: DPM++ 2M Karras, CFG scale: 7, Seed: " + std::to_string(1234567890 + i) +
           ", Size: 1024x1536, Model hash: 7ca4bba71f, Model: animagine-xl-3.1, Clip skip: 2, Version: v1.9.4";
}

// One step figure: each run opens files[at + 3] by hand, then cold-opens
// files[at + 2] from it (so that every text of the page changes); then opens
// files[at], steps to files[at + 1], waits for files[at + 2] to be read ahead
// and times the step to it.
void stepFigure(int runs, const std::vector<std::u16string>& files, const std::vector<std::size_t>& starts,
                const char* subject, const char* reference) {
    std::vector<double> cold, step;
    for (int run = -1; run < runs; ++run) {  // run -1 warms both paths up
        const std::size_t at = starts[static_cast<std::size_t>(run + 1) % starts.size()];
        openImage(state(), files[at + 3]);
        if (!pumpUntil([&] { return shown(files[at + 3]); })) std::abort();
        paintNow();
        const double coldSeconds = timeOnce([&] {
            openImage(state(), files[at + 2]);
            if (!pumpUntil([&] { return shown(files[at + 2]); })) std::abort();
            paintNow();
        });
        openImage(state(), files[at]);
        if (!pumpUntil([&] { return shown(files[at]); })) std::abort();
        pressAltRight();
        if (!pumpUntil([&] { return shown(files[at + 1]) && readAheadHolds(*state().loader, files[at + 2]); }))
            std::abort();
        paintNow();
        const double stepSeconds = timeOnce([&] {
            pressAltRight();
            if (!pumpUntil([&] { return shown(files[at + 2]); })) std::abort();
            paintNow();
        });
        if (run >= 0) {
            cold.push_back(coldSeconds);
            step.push_back(stepSeconds);
        }
    }
    printResult(subject, median(step), reference, median(cold), runs);
}

// TARNWICK_BENCH_STEP_FOLDER names a folder of the user's own (at least four
// images): the figure is then printed once for each extension of the image
// stepped to, with the same runs.
void benchStepInFolder(int runs, const fs::path& folder) {
    std::vector<std::u16string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::u16string name = entry.path().filename().u16string();
        if (entry.is_regular_file() && isImageFileName(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), imageNameLess);
    if (names.size() < 4) {
        std::fprintf(stderr, "TARNWICK_BENCH_STEP_FOLDER needs four images or more\n");
        std::abort();
    }
    std::vector<std::u16string> files;
    for (const std::u16string& name : names) files.push_back((folder / fs::path(name)).u16string());
    std::map<std::u16string, std::vector<std::size_t>> startsByExtension;
    for (std::size_t at = 0; at + 3 < files.size(); ++at) {
        std::u16string extension = fs::path(files[at + 2]).extension().u16string();
        for (char16_t& c : extension) c = static_cast<char16_t>(c < 0x80 ? std::tolower(c) : c);
        startsByExtension[extension].push_back(at);
    }
    for (const auto& [extension, starts] : startsByExtension) {
        const std::string subject = "step to a read-ahead neighbour (" + toUtf8(extension) + "), key to painted";
        stepFigure(runs, files, starts, subject.c_str(), "cold open of the same file");
    }
}

void benchStep(int runs, const fs::path& root, const std::vector<char>& image) {
    if (const char* own = std::getenv("TARNWICK_BENCH_STEP_FOLDER"); own && *own) {
        benchStepInFolder(runs, fs::path(toWide(std::string_view(own))));
        return;
    }
    const fs::path folder = root / "step";
    fs::create_directories(folder);
    std::vector<std::u16string> files;
    for (int i = 0; i < 4; ++i) files.push_back(copyInto(folder, numbered(i), withParameters(image, variedParameters(i))));
    stepFigure(runs, files, {0}, "step to a read-ahead neighbour, key to painted", "cold open of the same file");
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
