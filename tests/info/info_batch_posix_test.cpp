// tarnwick-info as a batch job on POSIX systems: the memory a run holds while
// its output drains slowly, and the progress line on a terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "tests/info/run_tool.h"
#include "tools/info/ordered_run.h"
#include "testing/child_memory.h"
#include "testing/fixture_writers.h"
#include "tests/metadata/reader_test_support.h"

namespace viewer {
namespace {

using namespace viewer::fixtures;
namespace fs = std::filesystem;

// Freed memory is reused at once, so the peak follows what is live. (Under
// AddressSanitizer freed blocks would otherwise wait in a quarantine.)
const std::vector<std::string> kReuseFreedMemory = {"ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0"};

struct Drained {
    int exitCode = -1;
    long peakKib = -1;  // the last high-water mark seen while the tool still ran
    std::size_t bytes = 0;
    std::uint64_t digest = 14695981039346656037u;  // FNV-1a of the output, which may be too large to keep
};

// Runs the tool with standard output on a pipe that is left unread for
// `stall` and then drained, as a slow consumer would. The tool blocks on the
// full pipe between reads, which is when its high-water mark is taken.
Drained runDrainedSlowly(const std::vector<std::u16string>& args, std::chrono::milliseconds stall) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    test::ToolSpawn spawn;
    spawn.stdoutFd = pipeFds[1];
    spawn.environment = kReuseFreedMemory;
    const int pid = test::spawnTarnwickInfo(args, spawn);
    ::close(pipeFds[1]);
    std::this_thread::sleep_for(stall);
    Drained drained;
    char buffer[1 << 16];
    for (;;) {
        drained.peakKib = std::max(drained.peakKib, test::programPeakKib(pid, "tarnwick-info"));
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        drained.bytes += static_cast<std::size_t>(n);
        for (ssize_t i = 0; i < n; ++i) drained.digest = (drained.digest ^ static_cast<unsigned char>(buffer[i])) * 1099511628211u;
    }
    ::close(pipeFds[0]);
    drained.exitCode = test::waitTarnwickInfo(pid).exitCode;
    return drained;
}

// Files whose records are large (a 4 MB text, written out twice in a record),
// so that every record held shows in the peak. While the output is not read,
// a reader without a bound would read all of them ahead and keep their
// records; this one holds finished records up to the byte budget, besides the
// files being read and the record being written.
TEST(InfoBatch, AStalledOutputHoldsAtMostTheBudgetOfRecords) {
    test::TempDir dir;
    const std::string text(4'000'000, 'w');
    constexpr int kFiles = 40;
    fs::create_directories(dir.path() / "big");
    fs::create_directories(dir.path() / "small");
    for (int i = 0; i < kFiles; ++i) {
        dir.write(fs::path("big") / ("f" + std::to_string(100 + i) + ".png"),
                  pngWithChunks({tEXt("Description", text + std::to_string(i))}));
    }
    // Enough small records to fill the pipe, so the baseline is taken while the tool runs.
    for (int i = 0; i < 1000; ++i) dir.write(fs::path("small") / ("s" + std::to_string(1000 + i) + ".png"), pngWithChunks({}));
    const std::u16string one = (dir.path() / "big" / "f100.png").u16string();

    const Drained base = runDrainedSlowly({u"--json", u"-j", u"1", (dir.path() / "small").u16string()}, std::chrono::milliseconds(300));
    const Drained single = runDrainedSlowly({u"--json", u"-j", u"1", one}, std::chrono::milliseconds(300));
    ASSERT_EQ(base.exitCode, 0);
    ASSERT_EQ(single.exitCode, 0);
    ASSERT_GT(base.peakKib, 0) << "the baseline was not sampled";
    const long perFile = single.peakKib - base.peakKib;
    ASSERT_GT(perFile, 12 * 1024) << "one large record should take well over 12 MiB";

    const unsigned threads = 2;
    const Drained stalled =
        runDrainedSlowly({u"--json", u"-j", std::u16string(1, char16_t(u'0' + threads)), (dir.path() / "big").u16string()},
                         std::chrono::milliseconds(2500));
    EXPECT_EQ(stalled.exitCode, 0);
    EXPECT_GT(stalled.bytes, kFiles * text.size()) << "every record was written";
    const long growth = stalled.peakKib - base.peakKib;
    RecordProperty("peak_growth_kib", std::to_string(growth));
    RecordProperty("one_file_kib", std::to_string(perFile));
    // The budget of held records, N files being read, one record being
    // written and one more file's worth of slack for the allocator.
    const long budgetKib = static_cast<long>(kHeldOutputBytes / 1024);
    EXPECT_LE(growth, budgetKib + static_cast<long>(threads + 2) * perFile)
        << "peak grew by " << growth << " KiB; one file takes " << perFile << " KiB";
}

// A PNG of a few kilobytes whose zTXt "parameters" inflates to a WebUI text
// of 4 Mi units, nearly all control characters. Each is escaped to six bytes
// in JSON and the prompt is written in five members, so its record is over
// 120 MB. Every reading thread used to
// build its record whole, so the peak grew with -j (and under a memory cap
// the records of -j 15 became "std::bad_alloc" where -j 1 wrote them); the
// run now takes about what one thread takes, and writes the same bytes.
TEST(InfoBatch, ControlCharacterBombsTakeWithFifteenThreadsAtMostTwiceWhatOneThreadTakes) {
    test::TempDir dir;
    const std::string settings = "\nSteps: 20, Seed: 1";
    const Bytes bomb = pngWithChunks({zTXt("parameters", std::string(4 * 1024 * 1024 - settings.size(), '\x01') + settings)});
    ASSERT_LT(bomb.size(), 8u * 1024);
    constexpr int kCopies = 4;
    fs::create_directories(dir.path() / "bombs");
    fs::create_directories(dir.path() / "small");
    for (int i = 0; i < kCopies; ++i) dir.write(fs::path("bombs") / ("b" + std::to_string(i) + ".png"), bomb);
    for (int i = 0; i < 1000; ++i) dir.write(fs::path("small") / ("s" + std::to_string(1000 + i) + ".png"), pngWithChunks({}));
    const std::u16string bombs = (dir.path() / "bombs").u16string();

    const Drained base = runDrainedSlowly({u"--json", u"-j", u"1", (dir.path() / "small").u16string()}, std::chrono::milliseconds(300));
    ASSERT_GT(base.peakKib, 0) << "the baseline was not sampled";
    // JSON escapes each control character to six bytes, the readable block to four ("\x01").
    const struct {
        const char* what;
        std::vector<std::u16string> options;
        std::size_t recordBytes;
    } modes[] = {
        {"--json", {u"--json"}, 120'000'000},
        {"readable blocks", {}, 16'000'000},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.what);
        const auto run = [&](const std::u16string& jobs) {
            std::vector<std::u16string> args = mode.options;
            args.insert(args.end(), {u"-j", jobs, bombs});
            return runDrainedSlowly(args, std::chrono::milliseconds(0));
        };
        const Drained one = run(u"1");
        const Drained many = run(u"15");
        EXPECT_EQ(one.exitCode, 0) << "a record failed with one thread";
        EXPECT_EQ(many.exitCode, 0) << "a record failed with 15 threads";
        EXPECT_GT(one.bytes, kCopies * mode.recordBytes);
        EXPECT_EQ(many.bytes, one.bytes);
        EXPECT_EQ(many.digest, one.digest) << "15 threads wrote other bytes than one";
        const long oneGrowth = one.peakKib - base.peakKib;
        const long manyGrowth = many.peakKib - base.peakKib;
        RecordProperty(std::string(mode.options.empty() ? "plain" : "json") + "_growth_kib_j1_j15",
                       std::to_string(oneGrowth) + " " + std::to_string(manyGrowth));
        EXPECT_LE(manyGrowth, 2 * oneGrowth) << "-j 15 grew by " << manyGrowth << " KiB, -j 1 by " << oneGrowth << " KiB";
    }
}

struct Terminal {
    int master = -1;
    int slave = -1;
    Terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        // Bytes as written, no "\n" to "\r\n".
        if (slave >= 0 && ::tcgetattr(slave, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(slave, TCSANOW, &mode);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
};

struct TerminalRun {
    int exitCode = -1;
    std::string out;       // standard output, a file
    std::string terminal;  // what reached the terminal on standard error
};

TerminalRun runWithErrorOnTerminal(const std::vector<std::u16string>& args, const fs::path& scratch) {
    Terminal terminal;
    if (terminal.slave < 0) throw std::runtime_error("no pseudo-terminal");
    const fs::path outPath = scratch / "terminal.out";
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    test::ToolSpawn spawn;
    spawn.stdoutFd = out;
    spawn.stderrFd = terminal.slave;
    const int pid = test::spawnTarnwickInfo(args, spawn);
    ::close(out);
    ::close(terminal.slave);
    terminal.slave = -1;
    // Read while the child runs, so a full terminal buffer never stops it.
    TerminalRun run;
    char buffer[4096];
    for (;;) {
        pollfd p{terminal.master, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            const ssize_t n = ::read(terminal.master, buffer, sizeof buffer);
            if (n <= 0) break;  // EIO once the child has closed the terminal
            run.terminal.append(buffer, static_cast<std::size_t>(n));
        }
    }
    run.exitCode = test::waitTarnwickInfo(pid).exitCode;
    run.out = test::readText(outPath);
    return run;
}

TEST(InfoBatch, TheProgressLineIsDrawnOnlyOnATerminalAndErasedAtTheEnd) {
    test::TempDir dir;
    const Bytes image = pngWithChunks({tEXt("parameters", "1girl\nSteps: 20, Seed: 1")});
    fs::create_directories(dir.path() / "many");
    fs::create_directories(dir.path() / "few");
    for (int i = 0; i < 400; ++i) dir.write(fs::path("many") / ("i" + std::to_string(1000 + i) + ".png"), image);
    for (int i = 0; i < 20; ++i) dir.write(fs::path("few") / ("i" + std::to_string(1000 + i) + ".png"), image);

    const TerminalRun many = runWithErrorOnTerminal({u"--json", u"-j", u"4", (dir.path() / "many").u16string()}, dir.path());
    EXPECT_EQ(many.exitCode, 0);
    EXPECT_NE(many.terminal.find("\rtarnwick-info: 400/400 files, "), std::string::npos) << many.terminal;
    EXPECT_NE(many.terminal.find(" files/s"), std::string::npos);
    EXPECT_EQ(many.terminal.find('\n'), std::string::npos) << "one line, redrawn in place";
    // It ends with the line overwritten by spaces and the cursor back at its start.
    const std::size_t lastDraw = many.terminal.rfind("\rtarnwick-info: ");
    const std::size_t drawnEnd = many.terminal.find('\r', lastDraw + 1);
    ASSERT_NE(drawnEnd, std::string::npos) << "the line was not erased";
    const std::string erased = many.terminal.substr(drawnEnd + 1);
    ASSERT_FALSE(erased.empty());
    EXPECT_EQ(erased.back(), '\r');
    EXPECT_EQ(erased.find_first_not_of(' '), erased.size() - 1);
    EXPECT_GE(erased.size() - 1, drawnEnd - lastDraw - 1) << "the spaces cover the whole line";

    // Standard output holds the records alone.
    EXPECT_EQ(std::count(many.out.begin(), many.out.end(), '\n'), 400);
    EXPECT_EQ(many.out.find('\r'), std::string::npos);
    EXPECT_EQ(many.out.find("tarnwick-info"), std::string::npos);

    const TerminalRun few = runWithErrorOnTerminal({u"--json", (dir.path() / "few").u16string()}, dir.path());
    EXPECT_EQ(few.exitCode, 0);
    EXPECT_EQ(few.terminal, "") << "a short run draws no progress";
    EXPECT_EQ(std::count(few.out.begin(), few.out.end(), '\n'), 20);

    // Standard error redirected to a file: nothing, however many files.
    const test::ToolRun redirected = test::runTarnwickInfo({u"--json", (dir.path() / "many").u16string()}, dir.path());
    EXPECT_EQ(redirected.err, "");
    EXPECT_EQ(redirected.out, many.out);
}

}  // namespace
}  // namespace viewer
