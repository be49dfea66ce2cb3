// An hour of use in fast motion, in the real main window: opens of corpus
// files and of damaged copies of them by drop, the open dialog and the
// hand-over; viewer cycles at full size; favorite saves, renames and deletes
// on the favorites tab (the steps of testing/use_steps.h).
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
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_state.h"
#include "app/main_window.h"
#include "core/win_text.h"
#include "testing/harness.h"
#include "testing/mutants.h"
#include "testing/resource_counts.h"
#include "testing/use_steps.h"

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
    LongUse(const test::TempDir& dir, MainWindowState& state) : dir_(dir), state_(state), steps_(state) {
        std::string note;
        corpus_ = test::corpusOrSampleImages(note);
        if (!note.empty()) std::fprintf(stderr, "note: %s\n", note.c_str());
        std::uint32_t seed = 1;
        for (const std::u16string& path : corpus_) {
            const std::vector<std::uint8_t> bytes = test::readBytes(path);
            if (bytes.size() > kMutantBaseLimit) continue;
            for (fixtures::Mutant& mutant : fixtures::mutantsOf(bytes, seed++)) mutants_.push_back(std::move(mutant.bytes));
        }
    }

    std::size_t corpusFiles() const { return corpus_.size(); }
    std::size_t mutantFiles() const { return mutants_.size(); }
    std::size_t unexpectedBoxes() const { return steps_.unexpectedBoxes().size(); }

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
        if (!steps_.open(test::kOpenRoutes[n % 3], path)) ++totals.failedOpens;
    }

    // The next corpus file whose preview decodes, in the viewer at full size.
    void viewerCycle(Totals& totals) {
        ++totals.viewerCycles;
        for (std::size_t tries = 0; tries < corpus_.size(); ++tries) {
            const std::u16string& path = corpus_[nextViewed_++ % corpus_.size()];
            if (!steps_.open(test::OpenRoute::Drop, path) || !state_.currentPreview) continue;
            if (!steps_.viewerCycle()) break;
            return;
        }
        ++totals.failedViews;
    }

    void favoriteOperation(Totals& totals) {
        if (!steps_.favoriteStep(totals.favoriteOperations++)) ++totals.failedFavorites;
    }

    // The counts with the same image shown at every print.
    test::ResourceCounts settledCounts() {
        steps_.open(test::OpenRoute::Drop, test::samplePath("webui-template-hires.png"));
        return test::readResourceCounts();
    }

private:
    const test::TempDir& dir_;
    MainWindowState& state_;
    test::UseSteps steps_;
    std::vector<std::u16string> corpus_;
    std::vector<std::vector<std::uint8_t>> mutants_;
    std::size_t nextViewed_ = 0;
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

    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (!dataHome) {
        std::fprintf(stderr, "XDG_DATA_HOME is not set: the deletes would fill the user's own trash\n");
        return 2;
    }
    const std::filesystem::path trash = std::filesystem::path(wide(test::hostPath(dataHome))) / "Trash";
    std::filesystem::create_directories(trash / "files");  // Wine's trash is used only when it exists
    std::filesystem::create_directories(trash / "info");

    test::TempDir dir;
    if (!test::startMainWindow(dir)) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    int status = 0;
    {
        LongUse run(dir, *mainWindowStateOf(mainWindowHandle()));
        std::fprintf(stderr, "%zu corpus files, %zu damaged copies; %d opens, %d viewer cycles, %d favorite operations\n",
                     run.corpusFiles(), run.mutantFiles(), opens, cycles, favorites);
        // Warm-up, not counted: every corpus file and as many damaged copies,
        // and a few of the other kinds (whole turns of favorite operations).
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
        std::fprintf(stderr, "failed: %d opens, %d viewer cycles, %d favorite operations; %zu unexpected message boxes\n",
                     totals.failedOpens, totals.failedViews, totals.failedFavorites, run.unexpectedBoxes());
        std::fprintf(stderr, "resident memory: %ld KiB at the start, %ld KiB at the end (%+ld KiB)\n", base.residentKiB,
                     last.residentKiB, last.residentKiB - base.residentKiB);
        std::fprintf(stderr, "counts: %s\n", differences.empty() ? "all back where they were" : differences.c_str());
        if (!differences.empty() || totals.failedOpens || totals.failedViews || totals.failedFavorites ||
            run.unexpectedBoxes()) {
            status = 1;
        }
    }
    if (!test::closeMainWindow()) status = 1;
    return status;
}
