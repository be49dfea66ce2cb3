// Long use in fast motion in the real main window: opens by every route,
// viewer cycles, favorite saves, renames and deletes, DPI changes and copy
// flashes. After a warm-up the owners' counts, the windows, the loading
// results and the loader thread are back where they were at every
// checkpoint, and resident memory grows by a few MiB at most. These are the
// rounds of a CI run; the hour of use (tools/long-use.sh) takes the same
// steps by the thousand.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "core/text.h"
#include "core/win_text.h"
#include "favorites/favorite_file.h"
#include "imaging/viewer_window.h"
#include "testing/harness.h"
#include "testing/resource_counts.h"
#include "testing/use_steps.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
using test::OpenRoute;
using test::ResourceCounts;
using test::TempDir;

// Heap growth the allocator may keep for itself over a run: a leak of one
// preview per open (tens of KiB each) or of one file's bytes goes past it
// within a few dozen steps.
constexpr long kMaxResidentGrowthKiB = 4 * 1024;

// Each kind runs to at least two checkpoints after its warm-up: a resource
// kept per step shows in the exact counts at the first one, and a preview
// or a file's bytes kept per open passes the memory bound within a few dozen.
struct Rounds {
    int count;
    int checkpointEvery;
};
constexpr Rounds kOpens{150, 50};
constexpr Rounds kViewerCycles{200, 50};
// Whole turns of save, rename and delete, so that every checkpoint finds the
// library and the editor as the warm-up left them.
constexpr Rounds kFavoriteOperations{300, 150};
constexpr Rounds kDpiChanges{50, 25};
constexpr Rounds kCopyFlashes{500, 100};
static_assert(kFavoriteOperations.count % 3 == 0 && kFavoriteOperations.checkpointEvery % 3 == 0);

class LongRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string note;
        files_ = test::corpusOrSampleImages(note);
        if (!note.empty()) std::cout << "[ note ] " << note << "\n";
        ASSERT_FALSE(files_.empty());
        window_ = test::startMainWindow(dir_);
        ASSERT_NE(window_, nullptr);
        state_ = mainWindowStateOf(window_);
        ASSERT_NE(state_, nullptr);
        steps_.emplace(*state_);
    }
    void TearDown() override {
        if (steps_) EXPECT_EQ(steps_->unexpectedBoxes(), std::vector<std::u16string>{});
        steps_.reset();
        EXPECT_TRUE(test::closeMainWindow());
    }

    bool open(OpenRoute route, const std::u16string& path) { return steps_->open(route, path); }

    // The counts with the anchor image shown and nothing else open, so that
    // two checkpoints hold the same previews.
    ResourceCounts settledCounts() {
        EXPECT_TRUE(open(OpenRoute::Drop, anchor_));
        return test::readResourceCounts();
    }

    // Compares a checkpoint with the counts after the warm-up; false on a
    // difference, so the loop can stop at the first one.
    bool expectBack(const ResourceCounts& base, const ResourceCounts& now, const char* what, int step) {
        std::cout << "[ " << what << " " << step << " ] " << test::describe(now) << "\n";
        const std::string differences = test::countDifferences(base, now);
        EXPECT_EQ(differences, "") << what << " after step " << step;
        EXPECT_LE(now.residentKiB - base.residentKiB, kMaxResidentGrowthKiB)
            << what << " after step " << step << ": resident memory grew from " << base.residentKiB << " KiB";
        return differences.empty();
    }

    TempDir dir_;
    HWND window_ = nullptr;
    MainWindowState* state_ = nullptr;
    std::optional<test::UseSteps> steps_;
    std::vector<std::u16string> files_;
    const std::u16string anchor_ = test::samplePath("webui-template-hires.png");
};

TEST_F(LongRun, OpensByDropDialogAndHandOverLeaveNothingBehind) {
    // Warm-up: every file once, the routes in turn, so the decoders, the
    // list views and the allocator have seen each kind of image.
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const OpenRoute route = test::kOpenRoutes[i % 3];
        ASSERT_TRUE(open(route, files_[i])) << test::routeName(route) << " " << toUtf8(files_[i]);
    }
    const ResourceCounts base = settledCounts();
    std::cout << "[ base ] " << test::describe(base) << "\n";
    EXPECT_EQ(base.loadResults, 0);
    EXPECT_EQ(base.loaderThreads, 1);

    for (int step = 1; step <= kOpens.count; ++step) {
        const OpenRoute route = test::kOpenRoutes[step % 3];
        const std::u16string& file = files_[static_cast<std::size_t>(step) % files_.size()];
        ASSERT_TRUE(open(route, file)) << test::routeName(route) << " " << toUtf8(file);
        if (step % kOpens.checkpointEvery == 0 && !expectBack(base, settledCounts(), "opens", step)) break;
    }
}

TEST_F(LongRun, ViewerCyclesLeaveNoWindowOrBitmap) {
    ASSERT_TRUE(open(OpenRoute::Drop, anchor_));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(steps_->viewerCycle());
    const ResourceCounts base = settledCounts();
    for (int step = 1; step <= kViewerCycles.count; ++step) {
        ASSERT_TRUE(steps_->viewerCycle()) << "cycle " << step;
        if (step % kViewerCycles.checkpointEvery == 0 && !expectBack(base, settledCounts(), "viewer cycles", step)) break;
    }
}

TEST_F(LongRun, FavoriteSavesRenamesAndDeletesThroughTheTab) {
    // Deleted favorites go to Wine's trash, $XDG_DATA_HOME/Trash, which ctest
    // points into the build folder. Wine uses it only when it exists.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (!dataHome) GTEST_SKIP() << "XDG_DATA_HOME is not set: the deletes would fill the user's own trash; run through ctest";
    const std::filesystem::path trash = std::filesystem::path(wide(test::hostPath(dataHome))) / "Trash";
    std::filesystem::create_directories(trash / "files");
    std::filesystem::create_directories(trash / "info");
    // A library with something in it, so every save and delete lists and
    // rescans more than its own file.
    std::filesystem::create_directories(std::filesystem::path(wide(dir_.file(u"fav"))));
    for (int i = 0; i < 20; ++i) {
        Favorite f = newFavorite();
        f.prompt = u"library prompt " + toWide(std::to_string(i));
        test::writeText(dir_.file(u"fav/kept " + toWide(std::to_string(i)) + u".json"), toUtf8(favoriteToJson(f)));
    }
    constexpr int kWarmUp = 30;
    for (int n = 0; n < kWarmUp; ++n) ASSERT_TRUE(steps_->favoriteStep(n)) << "warm-up " << n;
    ASSERT_EQ(test::listRowCount(kIdFavoritesList), 20);
    const ResourceCounts base = test::readResourceCounts();
    for (int done = 1; done <= kFavoriteOperations.count; ++done) {
        const int n = kWarmUp + done - 1;
        ASSERT_TRUE(steps_->favoriteStep(n)) << "operation " << done << ": " << toUtf8(test::text(kIdStatus));
        if (done % kFavoriteOperations.checkpointEvery == 0 && !expectBack(base, test::readResourceCounts(), "favorite operations", done)) break;
    }
    EXPECT_EQ(test::listRowCount(kIdFavoritesList), 20) << "the library as it was";

    // Emptied, so that the trash does not grow from run to run.
    std::error_code ignored;
    std::filesystem::remove_all(trash, ignored);
}

TEST_F(LongRun, DpiChangesReplaceTheFontWithoutKeepingTheOldOnes) {
    ASSERT_TRUE(open(OpenRoute::Drop, anchor_));
    SendMessageW(window_, WM_COMMAND, kIdZoomButton, 0);  // the viewer moves with it
    ASSERT_NE(viewerWindow(state_->viewer), nullptr);
    const auto change = [this](int step) {
        const int dpi = step % 2 ? 144 : 96;
        RECT suggested{40, 30, 40 + MulDiv(1000, dpi, 96), 30 + MulDiv(760, dpi, 96)};
        SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        SendMessageW(viewerWindow(state_->viewer), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        return state_->windowDpi == dpi;
    };
    for (int step = 1; step <= 10; ++step) ASSERT_TRUE(change(step));
    const ResourceCounts base = test::readResourceCounts();
    for (int step = 1; step <= kDpiChanges.count; ++step) {
        ASSERT_TRUE(change(step));
        if (step % kDpiChanges.checkpointEvery == 0 && !expectBack(base, test::readResourceCounts(), "DPI changes", step)) break;
    }
}

TEST_F(LongRun, CopyFlashesEndWithTheirLabelsAndLeaveNoMemory) {
    ASSERT_TRUE(open(OpenRoute::Drop, anchor_));
    ASSERT_FALSE(state_->promptSources.empty());
    ASSERT_FALSE(state_->promptSources[0].negative.empty());
    const int buttons[] = {kIdCopyFull, kIdCopyPrompt, kIdCopyNegative};
    // Each flash runs to its end as the timer ends it, then the next begins.
    const auto flash = [this](int button) {
        const std::u16string label = test::text(button);
        SendMessageW(window_, WM_COMMAND, button, 0);
        if (test::text(button) != kCopiedLabel) return false;
        SendMessageW(window_, WM_TIMER, static_cast<WPARAM>(button), 0);
        return test::text(button) == label && state_->flashedButtons.empty();
    };
    for (int step = 0; step < 30; ++step) ASSERT_TRUE(flash(buttons[step % 3]));
    const ResourceCounts base = test::readResourceCounts();
    for (int step = 1; step <= kCopyFlashes.count; ++step) {
        ASSERT_TRUE(flash(buttons[step % 3])) << "flash " << step;
        if (step % kCopyFlashes.checkpointEvery == 0 &&
            !expectBack(base, test::readResourceCounts(), "copy flashes", step)) {
            break;
        }
    }
    EXPECT_EQ(test::clipboardText(), state_->promptSources[0].negative) << "the last flash copied the negative";
    // The real timer still ends a flash on its own.
    SendMessageW(window_, WM_COMMAND, kIdCopyFull, 0);
    EXPECT_TRUE(test::pumpUntil([] { return test::text(kIdCopyFull) == u"全文をコピー"; }, 5s));
}

}  // namespace
}  // namespace viewer
