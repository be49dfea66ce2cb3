// tarnwick-info's reading and --index as processes where a user or an
// attacker makes it hard: a named pipe given as a path, a tree deeper than
// the descriptors a process may open, a process limit that refuses threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <thread>

#include "testing/child_memory.h"
#include "tests/archive/archive_fixture.h"
#include "tests/info/run_tool.h"
#include "testing/fixture_writers.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;

// Waits for the child at most `limit`; kills it and says so when it is not done by then.
std::optional<int> exitWithin(int pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

struct PeakRun {
    int exitCode = -1;
    long peakKib = -1;  // the last high-water mark seen before the tool ended
};

PeakRun runWatchingPeak(const std::vector<std::u16string>& args) {
    test::ToolSpawn spawn;
    // Freed memory is reused at once, so the peak follows what is live.
    spawn.environment = {"ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_leaks=0"};
    const int pid = test::spawnTarnwickInfo(args, spawn);
    PeakRun run;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        run.peakKib = std::max(run.peakKib, test::programPeakKib(pid, "tarnwick-info"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// PNGs of a few kilobytes whose zTXt "parameters" inflates to a WebUI text of
// 4 Mi units: each prepares to about 17 MB of stored fields and texts, and
// reading one takes far more. The batches were bounded by their count alone
// and every reading thread read such a file at once, so the peak grew with
// the number of files and with -j (36 of them: 1.0 GiB with -j 1, 1.7 GiB
// with -j 15). Now a batch is bounded by its bytes too, and a file past a
// reader's share is read on the writer's thread, one at a time.
TEST(HostileRuns, IndexingManyHugeTextsTakesAboutWhatOneTakes) {
    test::TempDir dir;
    const std::string settings = "\nSteps: 20, Seed: 1";
    const fixtures::Bytes bomb = fixtures::pngWithChunks(
        {fixtures::zTXt("parameters", std::string(4 * 1024 * 1024 - settings.size(), '\x01') + settings)});
    constexpr int kCopies = 8;
    for (int i = 0; i < kCopies; ++i) test::writeFile(dir.path() / "many" / ("b" + std::to_string(i) + ".png"), bomb);
    test::writeFile(dir.path() / "one" / "b.png", bomb);
    test::writeFile(dir.path() / "none" / "p.png", test::webuiPng("silver", "", ""));
    int runs = 0;
    const auto index = [&](const char* folder, const char16_t* jobs) {
        const std::string db = (dir.path() / ("a" + std::to_string(++runs) + ".sqlite")).string();
        return runWatchingPeak({u"--index", u"-j", jobs, u"--db", fromWtf8(db), (dir.path() / folder).u16string()});
    };
    const PeakRun base = index("none", u"1");
    const PeakRun one = index("one", u"1");
    ASSERT_EQ(base.exitCode, 0);
    ASSERT_EQ(one.exitCode, 0);
    ASSERT_GT(base.peakKib, 0) << "the baseline was not sampled";
    const long oneGrowth = one.peakKib - base.peakKib;
    for (const char16_t* jobs : {u"1", u"8"}) {
        SCOPED_TRACE(std::string(jobs, jobs + 1));
        const PeakRun many = index("many", jobs);
        EXPECT_EQ(many.exitCode, 0);
        const long manyGrowth = many.peakKib - base.peakKib;
        RecordProperty(std::string("growth_kib_one_and_many_j") + char(jobs[0]), std::to_string(oneGrowth) + " " + std::to_string(manyGrowth));
        EXPECT_LE(manyGrowth, 2 * oneGrowth) << kCopies << " files grew by " << manyGrowth << " KiB, one by " << oneGrowth << " KiB";
        const std::string db = (dir.path() / ("a" + std::to_string(runs) + ".sqlite")).string();
        const test::ToolRun found = test::runTarnwickInfo({u"--search", u"--db", fromWtf8(db), u"Steps=20"}, dir.path());
        EXPECT_EQ(std::count(found.out.begin(), found.out.end(), '\n'), kCopies) << found.out << found.err;
    }
}

TEST(WalkRules, ANamedPipeGivenAsAPathIsRefusedAtOnce) {
    test::TempDir dir;
    const fs::path pipe = dir.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string db = (dir.path() / "archive.sqlite").string();
    const struct {
        const char* what;
        std::vector<std::u16string> args;
    } cases[] = {
        {"--index", {u"--index", u"--db", fromWtf8(db), pipe.u16string()}},
        {"--json", {u"--json", pipe.u16string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ToolSpawn spawn;
        const std::optional<int> code = exitWithin(test::spawnTarnwickInfo(c.args, spawn), std::chrono::seconds(20));
        ASSERT_TRUE(code) << "still waiting on the pipe after 20 s";
        EXPECT_LT(*code, 2);
    }
    // Nothing was read from it: the index holds it, if at all, as a file that cannot be opened.
    const test::ToolRun found = test::runTarnwickInfo({u"--search", u"--db", fromWtf8(db), u"--json", u"path:pipe"}, dir.path());
    if (found.exitCode == 0) EXPECT_NE(found.out.find("ファイルを開けません"), std::string::npos) << found.out;
}

// 80 folders deep, an image in each, under a limit of 64 descriptors: both
// walks keep a bounded number of folders open, so depth costs none.
TEST(WalkRules, DepthCostsNoDescriptors) {
    constexpr int kDepth = 80;
    test::TempDir dir;
    fs::path folder = dir.path() / "deep";
    for (int level = 0; level < kDepth; ++level) {
        test::writeFile(folder / ("level" + std::to_string(level) + ".png"), test::webuiPng("deep " + std::to_string(level), "", ""));
        folder /= "d";
    }
    const std::string exe = TARNWICK_INFO_EXE;
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const std::string db = (dir.path() / "archive.sqlite").string();
    const struct {
        const char* what;
        std::string args;
    } cases[] = {
        {"-r", "--json -r -j 4 '" + (dir.path() / "deep").string() + "'"},
        {"--index", "--index -j 4 --db '" + db + "' '" + (dir.path() / "deep").string() + "'"},
        {"--search", "--search --db '" + db + "' --json path:level"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command =
            "ulimit -n 64 && exec '" + exe + "' " + c.args + " > '" + out.string() + "' 2> '" + err.string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << test::readText(err);
        if (std::string(c.what) != "--index") {
            const std::string text = test::readText(out);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kDepth) << test::readText(err);
            EXPECT_EQ(text.find("エラー"), std::string::npos);
            EXPECT_EQ(text.find("開けません"), std::string::npos) << text.substr(0, 2000);
        }
    }
}

// Under a process limit the system refuses threads (EAGAIN): the run goes on
// with those it could start, or the calling thread alone, writes what -j 1
// writes and says so once. The limit counts the threads of a user, so the
// child runs as nobody with a limit of a few; root is exempt from it.
TEST(HostileRuns, ThreadsRefusedByAProcessLimit) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/prlimit")) {
        GTEST_SKIP() << "needs root, setpriv and prlimit to run the child as nobody under a process limit";
    }
    test::TempDir dir;
    for (int i = 0; i < 12; ++i) test::writeFile(dir.path() / "t" / ("p" + std::to_string(i) + ".png"), test::webuiPng("silver " + std::to_string(i), "", ""));
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(dir.path() / "t", fs::perms::all, fs::perm_options::add);
    const std::string exe = TARNWICK_INFO_EXE;
    const std::string tree = (dir.path() / "t").string();
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const test::ToolRun single = test::runTarnwickInfo({u"--json", u"-j", u"1", fromWtf8(tree)}, dir.path());
    ASSERT_EQ(single.exitCode, 0);
    const struct {
        const char* what;
        int processes;  // the limit: 1 leaves no thread beside the calling one
        std::string args;
        bool records;
    } cases[] = {
        {"reading, some threads", 3, "--json -j 8 '" + tree + "'", true},
        {"reading, no thread", 1, "--json -j 8 '" + tree + "'", true},
        {"--index, no thread", 1, "--index -j 8 --db '" + (dir.path() / "a.sqlite").string() + "' '" + tree + "'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // LeakSanitizer's check at the exit needs a thread of its own.
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 exec prlimit --nproc=" + std::to_string(c.processes) +
                                    " setpriv --reuid=65534 --regid=65534 --clear-groups '" + exe + "' " + c.args + " > '" +
                                    out.string() + "' 2> '" + err.string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << test::readText(err);
        EXPECT_EQ(WEXITSTATUS(status), 0) << test::readText(err);
        const std::string said = test::readText(err);
        const std::size_t first = said.find("本しか始められませんでした");
        EXPECT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find("本しか始められませんでした", first + 1), std::string::npos) << "said more than once: " << said;
        if (c.records) EXPECT_TRUE(test::readText(out) == single.out) << "differs from -j 1";
        else EXPECT_NE(said.find("追加 12 件"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace viewer
