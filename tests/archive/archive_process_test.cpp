// tarnwick-info --index as a process: killed at random moments, and two of
// them writing one index at once. Afterwards the index must answer exactly
// as one built in a single uninterrupted run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/archive/archive_fixture.h"
#include "tests/info/run_tool.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;

// Runs tarnwick-info as separate processes over generated trees, so that a SIGKILL or a second
// writer meets a real database file in mid-work. spawnIndex starts an --index and returns at once,
// leaving the test to kill it or wait for it, while tool gives back the result of a finished run.
// Each test ends by indexing the same tree into a second database in one run and comparing the
// text that answers collects from both.
const char* const kQueries[] = {"silver", "猫耳", "-lowres", "steps=21", "prompt:gold OR negative:gold", "de", "img1", "path:sub"};

void writeTree(const fs::path& root, int count, int variant) {
    const char* const words[] = {"silver", "gold", "猫耳", "夜桜", "lowres", "lantern", "de"};
    for (int i = 0; i < count; ++i) {
        const std::string prompt = std::string(words[(i + variant) % 7]) + ", " + words[(i * 3) % 7] + ", picture " + std::to_string(i);
        const std::string settings = "Steps: " + std::to_string(20 + (i + variant) % 3) + ", Sampler: DDIM, Seed: " + std::to_string(i);
        test::writeFile(root / (i % 2 ? "sub" : "top") / ("img" + std::to_string(i) + ".png"), test::webuiPng(prompt, words[i % 7], settings));
    }
}

test::ToolRun tool(const std::vector<std::string>& args, const fs::path& scratch) {
    std::vector<std::u16string> wide;
    for (const std::string& arg : args) wide.push_back(fromWtf8(arg));
    return test::runTarnwickInfo(wide, scratch);
}

// Every query's output over the index, in one text to compare.
std::string answers(const std::string& db, const fs::path& scratch) {
    std::string all;
    for (const char* query : kQueries) {
        const test::ToolRun run = tool({"--search", "--db", db, "--json", query}, scratch);
        // Exit code 1, nothing found, is allowed and becomes part of the text, so two indexes must
        // agree on empty answers as well.
        EXPECT_LT(run.exitCode, 2) << query << ": " << run.err;
        all += std::string(query) + " -> " + std::to_string(run.exitCode) + "\n" + run.out;
    }
    return all;
}

// Returns the process id without waiting, so the caller has to wait for it. The parent closes its
// copy of the error file's descriptor once the child is started.
int spawnIndex(const std::string& db, const fs::path& tree, const fs::path& errFile, const char* jobs) {
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    test::ToolSpawn spawn;
    spawn.stderrFd = err;
    const int pid = test::spawnTarnwickInfo({u"--index", u"--db", fromWtf8(db), u"-j", fromWtf8(jobs), tree.u16string()}, spawn);
    ::close(err);
    return pid;
}

TEST(ArchiveProcess, KilledAtRandomMomentsTheNextRunCompletes) {
    test::TempDir dir;
    const fs::path tree = dir.path() / "tree";
    const std::string db = (dir.path() / "killed.sqlite").string();
    std::mt19937 random(11);
    int killedWhileRunning = 0;
    for (int round = 0; round < 6; ++round) {
        // Each round changes the tree: other prompts, fewer or more files.
        fs::remove_all(tree / "top");
        // The count runs through 1200, 1300 and 1400. "top" was just emptied, so a smaller round
        // also removes images there, while surplus ones in "sub" stay from the round before.
        writeTree(tree, 1200 + 100 * (round % 3), round);
        const int pid = spawnIndex(db, tree, dir.path() / "kill.err", "4");
        // Between 30 and 729 ms, so that the kills fall at different stages of the work.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 700));
        int status = 0;
        // With WNOHANG, 0 means that the child has not ended; only then is it killed and counted.
        // Until it is waited for, its process id cannot pass to another process.
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ++killedWhileRunning;
        }
        ::waitpid(pid, &status, 0);
        // Whatever the moment, the index opens and answers.
        const test::ToolRun search = tool({"--search", "--db", db, "picture"}, dir.path());
        EXPECT_LT(search.exitCode, 2) << "round " << round << ": " << search.err;
    }
    EXPECT_GT(killedWhileRunning, 0) << "no run was killed before it ended; the tree is too small to show anything";
    // No path is given: the folder must have been recorded by a run that was killed or completed
    // before.
    const test::ToolRun finish = tool({"--index", "--db", db}, dir.path());
    ASSERT_EQ(finish.exitCode, 0) << finish.err;

    const std::string fresh = (dir.path() / "fresh.sqlite").string();
    ASSERT_EQ(tool({"--index", "--db", fresh, tree.string()}, dir.path()).exitCode, 0);
    EXPECT_EQ(answers(db, dir.path()), answers(fresh, dir.path()));
}

TEST(ArchiveProcess, TwoIndexersAtOnceBothComplete) {
    test::TempDir dir;
    const fs::path tree = dir.path() / "tree";
    writeTree(tree, 1500, 0);
    const std::string db = (dir.path() / "shared.sqlite").string();
    // Both start before either is waited for, and the database does not exist yet, so they may
    // also meet while creating it.
    const int first = spawnIndex(db, tree, dir.path() / "first.err", "3");
    const int second = spawnIndex(db, tree, dir.path() / "second.err", "3");
    EXPECT_EQ(test::waitTarnwickInfo(first).exitCode, 0) << test::readText(dir.path() / "first.err");
    EXPECT_EQ(test::waitTarnwickInfo(second).exitCode, 0) << test::readText(dir.path() / "second.err");
    for (const char* name : {"first.err", "second.err"}) {
        const std::string err = test::readText(dir.path() / name);
        // SQLite reports a lock it could not get as "database is locked". Neither process may show
        // that: each has to wait for its turn.
        EXPECT_EQ(err.find("locked"), std::string::npos) << err;
        EXPECT_NE(err.find("件"), std::string::npos) << err;  // the summary line
    }
    const std::string fresh = (dir.path() / "fresh.sqlite").string();
    ASSERT_EQ(tool({"--index", "--db", fresh, tree.string()}, dir.path()).exitCode, 0);
    EXPECT_EQ(answers(db, dir.path()), answers(fresh, dir.path()));
    // Between them every image was added once.
    const test::ToolRun all = tool({"--search", "--db", db, "picture"}, dir.path());
    // Counts printed lines, not distinct paths, so an image stored twice would show.
    EXPECT_EQ(test::itemsOf(all.out).size(), 1500u);
}

}  // namespace
}  // namespace viewer
