// tarnwick-info's reading and --index as processes where a user or an
// attacker makes it hard: a named pipe given as a path, a tree deeper than
// the descriptors a process may open, a process limit that refuses threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/archive/archive_fixture.h"
#include "tests/info/run_tool.h"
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
