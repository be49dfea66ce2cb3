// Long use in fast motion in the real main window: hundreds of opens by every
// route, viewer cycles, DPI changes and copy flashes. After a warm-up the
// owners' counts, the windows, the loading results and the loader thread are
// back where they were at every checkpoint, and resident memory grows by a
// few MiB at most.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "app/open_image.h"
#include "app/single_instance.h"
#include "core/text.h"
#include "core/ui_hooks.h"
#include "core/win_text.h"
#include "imaging/viewer_window.h"
#include "tests/app/harness.h"
#include "tests/app/resource_counts.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
using test::ResourceCounts;
using test::TempDir;

// Heap growth the allocator may keep for itself over a run: a leak of one
// preview per open (tens of KiB each) or of one file's bytes goes past it
// within a few dozen steps.
constexpr long kMaxResidentGrowthKiB = 4 * 1024;
constexpr int kCheckpointEvery = 100;

enum class Route { Drop, OpenDialog, HandOver };
constexpr Route kRoutes[] = {Route::Drop, Route::OpenDialog, Route::HandOver};

const char* routeName(Route route) {
    switch (route) {
    case Route::Drop: return "drop";
    case Route::OpenDialog: return "open dialog";
    case Route::HandOver: return "hand-over";
    }
    return "?";
}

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
        setChooseFileHandler([this](FileDialogKind kind, const std::u16string&) {
            return kind == FileDialogKind::Open ? chosen_ : std::u16string();
        });
    }
    void TearDown() override {
        setChooseFileHandler(nullptr);
        setMessageBoxHandler(nullptr);
        EXPECT_TRUE(test::closeMainWindow());
    }

    // Opens the file the way a user would by `route` and waits for its
    // result; false when the window did not take the path or did not finish.
    bool open(Route route, const std::u16string& path) {
        switch (route) {
        case Route::Drop:
            SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(test::makeDrop({path})), 0);
            break;
        case Route::OpenDialog:
            chosen_ = path;
            SendMessageW(window_, WM_COMMAND, kIdOpenButton, 0);
            break;
        case Route::HandOver: {
            COPYDATASTRUCT copy{kCopyDataOpenImage, static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)),
                                const_cast<char16_t*>(path.c_str())};
            if (SendMessageW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)) != 1) return false;
            break;
        }
        }
        if (state_->currentImagePath != path) return false;
        return test::pumpUntil([this] { return !state_->isLoading; }, 30s);
    }

    // The counts with the anchor image shown and nothing else open, so that
    // two checkpoints hold the same previews.
    ResourceCounts settledCounts() {
        EXPECT_TRUE(open(Route::Drop, anchor_));
        return test::readResourceCounts();
    }

    // Compares a checkpoint with the counts after the warm-up; false on a
    // difference, so the loop can stop at the first one.
    bool expectBack(const ResourceCounts& base, const char* what, int step) {
        const ResourceCounts now = settledCounts();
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
    std::vector<std::u16string> files_;
    std::u16string chosen_;
    const std::u16string anchor_ = test::samplePath("webui-template-hires.png");
};

TEST_F(LongRun, FiveHundredOpensByDropDialogAndHandOverLeaveNothingBehind) {
    constexpr int kOpens = 500;
    // Warm-up: every file once, the routes in turn, so the decoders, the
    // list views and the allocator have seen each kind of image.
    for (std::size_t i = 0; i < files_.size(); ++i) {
        ASSERT_TRUE(open(kRoutes[i % 3], files_[i])) << routeName(kRoutes[i % 3]) << " " << toUtf8(files_[i]);
    }
    const ResourceCounts base = settledCounts();
    std::cout << "[ base ] " << test::describe(base) << "\n";
    EXPECT_EQ(base.loadResults, 0);
    EXPECT_EQ(base.loaderThreads, 1);

    for (int step = 1; step <= kOpens; ++step) {
        const Route route = kRoutes[step % 3];
        const std::u16string& file = files_[static_cast<std::size_t>(step) % files_.size()];
        ASSERT_TRUE(open(route, file)) << routeName(route) << " " << toUtf8(file);
        if (step % kCheckpointEvery == 0 && !expectBack(base, "opens", step)) break;
    }
}

TEST_F(LongRun, TwoHundredViewerCyclesLeaveNoWindowOrBitmap) {
    constexpr int kCycles = 200;
    ASSERT_TRUE(open(Route::Drop, anchor_));
    const auto cycle = [this] {
        SendMessageW(window_, WM_COMMAND, kIdZoomButton, 0);
        HWND viewer = currentViewer();
        if (!viewer) return false;
        SendMessageW(viewer, WM_CLOSE, 0, 0);
        return currentViewer() == nullptr && !IsWindow(viewer);
    };
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(cycle());
    const ResourceCounts base = settledCounts();
    for (int step = 1; step <= kCycles; ++step) {
        ASSERT_TRUE(cycle()) << "cycle " << step;
        if (step % 50 == 0 && !expectBack(base, "viewer cycles", step)) break;
    }
}

TEST_F(LongRun, HundredDpiChangesReplaceTheFontWithoutKeepingTheOldOnes) {
    constexpr int kChanges = 100;
    ASSERT_TRUE(open(Route::Drop, anchor_));
    SendMessageW(window_, WM_COMMAND, kIdZoomButton, 0);  // the viewer moves with it
    ASSERT_NE(currentViewer(), nullptr);
    const auto change = [this](int step) {
        const int dpi = step % 2 ? 144 : 96;
        RECT suggested{40, 30, 40 + MulDiv(1000, dpi, 96), 30 + MulDiv(760, dpi, 96)};
        SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        SendMessageW(currentViewer(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        return state_->windowDpi == dpi;
    };
    for (int step = 1; step <= 10; ++step) ASSERT_TRUE(change(step));
    const ResourceCounts base = test::readResourceCounts();
    for (int step = 1; step <= kChanges; ++step) {
        ASSERT_TRUE(change(step));
        if (step % 50 != 0) continue;
        const ResourceCounts now = test::readResourceCounts();
        std::cout << "[ dpi " << step << " ] " << test::describe(now) << "\n";
        EXPECT_EQ(test::countDifferences(base, now), "") << "after DPI change " << step;
        EXPECT_LE(now.residentKiB - base.residentKiB, kMaxResidentGrowthKiB) << "after DPI change " << step;
    }
}

TEST_F(LongRun, FiveHundredCopyFlashesEndWithTheirLabelsAndLeaveNoMemory) {
    constexpr int kFlashes = 500;
    ASSERT_TRUE(open(Route::Drop, anchor_));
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
    for (int step = 1; step <= kFlashes; ++step) {
        ASSERT_TRUE(flash(buttons[step % 3])) << "flash " << step;
        if (step % kCheckpointEvery != 0) continue;
        const ResourceCounts now = test::readResourceCounts();
        std::cout << "[ flashes " << step << " ] " << test::describe(now) << "\n";
        EXPECT_EQ(test::countDifferences(base, now), "") << "after flash " << step;
        EXPECT_LE(now.residentKiB - base.residentKiB, kMaxResidentGrowthKiB) << "after flash " << step;
    }
    EXPECT_EQ(test::clipboardText(), state_->promptSources[0].negative) << "the last flash copied the negative";
    // The real timer still ends a flash on its own.
    SendMessageW(window_, WM_COMMAND, kIdCopyFull, 0);
    EXPECT_TRUE(test::pumpUntil([] { return test::text(kIdCopyFull) == u"全文をコピー"; }, 5s));
}

}  // namespace
}  // namespace viewer
