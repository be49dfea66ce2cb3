// A run killed at any moment leaves a cache that opens: a child process
// makes the cache and stores thumbnails as fast as it can until it is
// killed at a moment of the test's choosing, again and again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testing/test_support.h"
#include "thumbnails/thumbnail_cache.h"

namespace viewer {
namespace {

TEST(ThumbnailCacheKill, ARunKilledAtAnyMomentLeavesACacheThatOpens) {
    test::TempDir dir;
    const std::string path = (dir.path() / "archive-thumbnails.sqlite").string();
    std::size_t stored = 0;
    // Killed at a spread of moments, from the cache's making on.
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto cache = openThumbnailCache(path, nullptr);
            for (int i = 0;; ++i) storeThumbnail(*cache, {"/p" + std::to_string(round) + "-" + std::to_string(i), i, 1}, std::string(3000, 'x'));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 900 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::vector<std::string> notices;
        auto cache = openThumbnailCache(path, [&](const std::string& text) { notices.push_back(text); });
        EXPECT_FALSE(cache->inMemory) << round;
        EXPECT_TRUE(notices.empty()) << round << ": " << (notices.empty() ? "" : notices[0]);
        Statement count(cache->db.get(), "SELECT count(*) FROM thumbnail");
        ASSERT_TRUE(count.step());
        EXPECT_GE(static_cast<std::size_t>(count.integer(0)), stored) << "what was stored stays";
        stored = static_cast<std::size_t>(count.integer(0));
        Statement check(cache->db.get(), "PRAGMA integrity_check");
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.blob(0), "ok") << round;
    }
    EXPECT_GT(stored, 0u) << "the children stored something before they were killed";
}

// The making itself is a few milliseconds: a kill inside it, at any moment,
// must leave either no cache or a whole one, never a file that a later open
// takes for someone else's.
TEST(ThumbnailCacheKill, AKillWhileTheCacheIsMadeLeavesNoFileThatLooksForeign) {
    for (int round = 0; round < 60; ++round) {
        test::TempDir dir;
        const std::string path = (dir.path() / "archive-thumbnails.sqlite").string();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            openThumbnailCache(path, nullptr);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::vector<std::string> notices;
        auto cache = openThumbnailCache(path, [&](const std::string& text) { notices.push_back(text); });
        EXPECT_FALSE(cache->inMemory) << "killed after " << 100 * round << " us";
        EXPECT_TRUE(notices.empty()) << round << ": " << (notices.empty() ? "" : notices[0]);
        storeThumbnail(*cache, {"/a.png", 1, 1}, "picture");
        const CachedThumbnail found = findThumbnail(*cache, {"/a.png", 1, 1});
        EXPECT_EQ(found.kind, CachedKind::Picture);
        EXPECT_EQ(found.webp, "picture");
    }
}

}  // namespace
}  // namespace viewer
