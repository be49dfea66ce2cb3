// An hour of use in fast motion, in the real main window: opens of corpus
// files and of damaged copies of them by drop, the open dialog and the
// hand-over; viewer cycles at full size; favorite saves, renames and deletes.
// The three kinds take turns in rounds. Every 500 steps (one open, one viewer
// cycle or one favorite operation is a step) it prints the owners' counts,
// the windows, the loading results and the resident memory, each time with
// the same image shown, as tab-separated lines.
//
// Usage (under Wine, with an X display; tools/long-use.sh runs it):
//   tarnwick-bench-long-use.exe [OPENS VIEWER_CYCLES FAVORITE_OPERATIONS]
// Defaults 5000 1000 5000.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "core/text.h"
#include "core/ui_hooks.h"
#include "favorites/favorite.h"
#include "favorites/favorite_save.h"
#include "imaging/viewer_window.h"
#include "tests/app/harness.h"
#include "tests/app/resource_counts.h"
#include "tests/support/mutants.h"

using namespace viewer;
using namespace std::chrono_literals;

namespace {

constexpr int kPrintEvery = 500;
constexpr std::size_t kMutantBaseLimit = 256 * 1024;

struct Totals {
    int opens = 0;
    int viewerCycles = 0;
    int favoriteOperations = 0;
    int failedOpens = 0;  // the window refused or the read did not end
    int failedViews = 0;
    int failedFavorites = 0;
    int steps() const { return opens + viewerCycles + favoriteOperations; }
};

class LongUse {
public:
    explicit LongUse(const test::TempDir& dir) : dir_(dir) {
        std::string note;
        corpus_ = test::corpusOrSampleImages(note);
        if (!note.empty()) std::fprintf(stderr, "note: %s\n", note.c_str());
        std::uint32_t seed = 1;
        for (const std::u16string& path : corpus_) {
            const std::vector<std::uint8_t> bytes = test::readBytes(path);
            if (bytes.size() > kMutantBaseLimit) continue;
            for (fixtures::Mutant& mutant : fixtures::mutantsOf(bytes, seed++)) mutants_.push_back(std::move(mutant.bytes));
        }
        setChooseFileHandler([this](FileDialogKind kind, const std::u16string&) {
            return kind == FileDialogKind::Open ? chosen_ : std::u16string();
        });
        // The deletes never ask here; a question would stop the run.
        setMessageBoxHandler([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDYES; });
    }
    ~LongUse() {
        setChooseFileHandler(nullptr);
        setMessageBoxHandler(nullptr);
    }

    std::size_t corpusFiles() const { return corpus_.size(); }
    std::size_t mutantFiles() const { return mutants_.size(); }

    // Even opens take a corpus file, odd ones a damaged copy.
    void open(Totals& totals) {
        const int n = totals.opens++;
        std::u16string path;
        if (n % 2 == 0 || mutants_.empty()) {
            path = corpus_[static_cast<std::size_t>(n / 2) % corpus_.size()];
        } else {
            path = dir_.file(u"damaged.img");
            test::writeBytes(path, mutants_[static_cast<std::size_t>(n / 2) % mutants_.size()]);
        }
        if (!openBy(n % 3, path)) ++totals.failedOpens;
    }

    // Opens the next corpus file whose preview decodes, then the viewer on
    // it, then closes the viewer.
    void viewerCycle(Totals& totals) {
        ++totals.viewerCycles;
        for (std::size_t tries = 0; tries < corpus_.size(); ++tries) {
            const std::u16string& path = corpus_[nextViewed_++ % corpus_.size()];
            if (!openBy(0, path) || !state()->currentPreview) continue;
            SendMessageW(window(), WM_COMMAND, kIdZoomButton, 0);
            HWND viewer = currentViewer();
            if (!viewer) break;
            SendMessageW(viewer, WM_CLOSE, 0, 0);
            if (currentViewer() || IsWindow(viewer)) break;
            return;
        }
        ++totals.failedViews;
    }

    // Saves a new favorite, renames the newest one, or moves the oldest to
    // the recycle bin, in turn.
    void favoriteOperation(Totals& totals) {
        const int n = totals.favoriteOperations++;
        const std::u16string root = dir_.file(u"fav");
        const auto yes = [](std::u16string_view) { return true; };
        bool done = false;
        try {
            if (n % 3 == 0) {
                Favorite f = newFavorite();
                f.name = u"bench-" + toWide(std::to_string(n));
                f.category = n % 2 ? u"" : u"分類" + toWide(std::to_string(n % 4));
                f.prompt = u"masterpiece, best quality, 1girl, " + toWide(std::to_string(n));
                f.negative = u"lowres, bad anatomy, worst quality";
                done = saveFavoriteConfirmed(root, f, yes);
                if (done) live_.push_back(std::move(f));
            } else if (n % 3 == 1 && !live_.empty()) {
                Favorite& f = live_.back();
                f.name = u"renamed-" + toWide(std::to_string(n));
                done = saveFavoriteConfirmed(root, f, yes);
            } else if (!live_.empty()) {
                moveFavoriteToRecycleBin(root, live_.front(), window());
                live_.erase(live_.begin());
                done = true;
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "favorite operation %d: %s\n", n, error.what());
        }
        if (!done) ++totals.failedFavorites;
    }

    // The counts with the same image shown at every print.
    test::ResourceCounts settledCounts() {
        openBy(0, test::samplePath("webui-template-hires.png"));
        return test::readResourceCounts();
    }

private:
    HWND window() const { return mainWindowHandle(); }
    MainWindowState* state() const { return mainWindowStateOf(mainWindowHandle()); }

    bool openBy(int route, const std::u16string& path) {
        switch (route) {
        case 0:
            SendMessageW(window(), WM_DROPFILES, reinterpret_cast<WPARAM>(test::makeDrop({path})), 0);
            break;
        case 1:
            chosen_ = path;
            SendMessageW(window(), WM_COMMAND, kIdOpenButton, 0);
            break;
        default: {
            COPYDATASTRUCT copy{kCopyDataOpenImage, static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)),
                                const_cast<char16_t*>(path.c_str())};
            if (SendMessageW(window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)) != 1) return false;
        }
        }
        return state()->currentImagePath == path && test::pumpUntil([this] { return !state()->isLoading; }, 30s);
    }

    const test::TempDir& dir_;
    std::vector<std::u16string> corpus_;
    std::vector<std::vector<std::uint8_t>> mutants_;
    std::u16string chosen_;
    std::size_t nextViewed_ = 0;
    std::vector<Favorite> live_;
};

void printHeader() {
    std::printf("step\topens\tviewer\tfavorites\tgdi\tdc\tmenu\tglobal\tkernel\twindows\tresults\tthreads\t"
                "rss_kib\tseconds\n");
}

void printRow(const Totals& t, const test::ResourceCounts& c, double seconds) {
    std::printf("%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%ld\t%.0f\n", t.steps(), t.opens, t.viewerCycles,
                t.favoriteOperations, c.gdiObjects, c.deviceContexts, c.menus, c.globalMemory, c.kernelHandles,
                c.windows, c.loadResults, c.loaderThreads, c.residentKiB, seconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int opens = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int favorites = argc > 3 ? std::atoi(argv[3]) : 5000;
    // Small rounds, so the kinds interleave: with the defaults five opens,
    // one viewer cycle and five favorite operations each.
    const int rounds = std::max(1, std::max({opens, cycles, favorites}) / 5);

    test::TempDir dir;
    if (!test::startMainWindow(dir)) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    int status = 0;
    {
        LongUse run(dir);
        std::fprintf(stderr, "%zu corpus files, %zu damaged copies; %d opens, %d viewer cycles, %d favorite operations\n",
                     run.corpusFiles(), run.mutantFiles(), opens, cycles, favorites);
        // Warm-up, not counted: every corpus file once and a few of each kind.
        Totals warm;
        for (std::size_t i = 0; i < run.corpusFiles() * 2; ++i) run.open(warm);
        for (int i = 0; i < 10; ++i) run.viewerCycle(warm);
        for (int i = 0; i < 30; ++i) run.favoriteOperation(warm);

        printHeader();
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        Totals totals;
        const test::ResourceCounts base = run.settledCounts();
        printRow(totals, base, 0);
        int nextPrint = kPrintEvery;
        for (int round = 1; round <= rounds; ++round) {
            // The share of each kind that falls into this round.
            const auto due = [&](int total, int done) { return static_cast<int>(static_cast<long long>(total) * round / rounds) - done; };
            for (int i = due(opens, totals.opens); i > 0; --i) run.open(totals);
            for (int i = due(cycles, totals.viewerCycles); i > 0; --i) run.viewerCycle(totals);
            for (int i = due(favorites, totals.favoriteOperations); i > 0; --i) run.favoriteOperation(totals);
            if (totals.steps() >= nextPrint || round == rounds) {
                printRow(totals, run.settledCounts(), elapsed());
                while (nextPrint <= totals.steps()) nextPrint += kPrintEvery;
            }
        }
        const test::ResourceCounts last = run.settledCounts();
        const std::string differences = test::countDifferences(base, last);
        std::fprintf(stderr, "failed: %d opens, %d viewer cycles, %d favorite operations\n", totals.failedOpens,
                     totals.failedViews, totals.failedFavorites);
        std::fprintf(stderr, "resident memory: %ld KiB at the start, %ld KiB at the end (%+ld KiB)\n", base.residentKiB,
                     last.residentKiB, last.residentKiB - base.residentKiB);
        std::fprintf(stderr, "counts: %s\n", differences.empty() ? "all back where they were" : differences.c_str());
        if (!differences.empty() || totals.failedOpens || totals.failedViews || totals.failedFavorites) status = 1;
    }
    if (!test::closeMainWindow()) status = 1;
    return status;
}
