/*
 * Starts the tool as a child process on Linux and reports its exit code, its memory peak and the
 * text it wrote. Arguments in UTF-16 are turned into UTF-8 and handed to the byte versions, which
 * do the work. A spawn returns a pid that has to be passed to the wait once, since the wait reaps
 * the child. The capturing run does both steps and reads the output files after the child has
 * ended.
 */
#include "tests/info/run_tool.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "core/text.h"

extern char** environ;

namespace viewer::test {
namespace {

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int spawnTarnwickInfo(const std::vector<std::u16string>& args, const ToolSpawn& spawn) {
    std::vector<std::string> bytes;
    for (const std::u16string& arg : args) bytes.push_back(toUtf8(arg));
    return spawnTarnwickInfo(bytes, spawn);
}

int spawnTarnwickInfo(const std::vector<std::string>& args, const ToolSpawn& spawn) {
    const std::string exe = TARNWICK_INFO_EXE;
    std::vector<std::string> argStrings{exe};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv holds pointers into argStrings, so that vector must not grow or change from here until
    // execve.
    for (std::string& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(spawn.environment);
    // Inherited entries go after the added ones, so a lookup that stops at the first match, as
    // getenv does in glibc, finds the test's value for a repeated name.
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    // Everything is prepared before fork; the child only moves descriptors,
    // drops capabilities and executes.
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The copy made by dup2 does not carry close-on-exec, so the stream survives execve even
        // when the original was opened with O_CLOEXEC. A descriptor of -1 leaves the inherited
        // stream in place.
        if (spawn.stdoutFd >= 0) dup2(spawn.stdoutFd, STDOUT_FILENO);
        if (spawn.stderrFd >= 0) dup2(spawn.stderrFd, STDERR_FILENO);
        if (spawn.withoutPermissionOverride && geteuid() == 0) {
            // Out of the bounding set, they are not granted again by exec.
            if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
                _exit(127);
            }
        }
        execve(exe.c_str(), argv.data(), envp.data());
        // Reached only when execve fails; _exit ends the child without running the exit handlers
        // or flushing the stdio buffers copied from the test process.
        _exit(127);
    }
    return pid;
}

ToolExit waitTarnwickInfo(int pid) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    ToolExit exit;
    // A child killed by a signal has no exit status and gives -1, which no normal exit can
    // produce.
    exit.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    exit.peakRssKib = usage.ru_maxrss;
    return exit;
}

bool canRunWithoutPermissionOverride() {
    if (geteuid() != 0) return true;
    // CAP_SETPCAP in the effective set is what PR_CAPBSET_DROP needs.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The mask is hexadecimal and CAP_SETPCAP is bit 8: 0000000000000100 shifted right by 8
        // leaves 1, so the answer is true.
        if (line.rfind("CapEff:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> CAP_SETPCAP) & 1;
    }
    return false;
}

ToolRun runTarnwickInfo(const std::vector<std::u16string>& args, const std::filesystem::path& scratch) {
    std::vector<std::string> bytes;
    for (const std::u16string& arg : args) bytes.push_back(toUtf8(arg));
    return runTarnwickInfo(bytes, scratch);
}

ToolRun runTarnwickInfo(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
    static int runCount = 0;
    // The count rises with each run in this process, giving tool-1, then tool-2, so runs sharing a
    // scratch folder keep separate files.
    const std::string stem = "tool-" + std::to_string(++runCount);
    const auto outPath = scratch / (stem + ".out");
    const auto errPath = scratch / (stem + ".err");
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || err < 0) throw std::runtime_error("cannot create the output files");
    ToolSpawn spawn;
    spawn.stdoutFd = out;
    spawn.stderrFd = err;
    const int pid = spawnTarnwickInfo(args, spawn);
    ::close(out);
    ::close(err);
    ToolRun run;
    // The wait comes before the reads so that the files hold everything the child wrote.
    run.exitCode = waitTarnwickInfo(pid).exitCode;
    run.out = readWhole(outPath);
    run.err = readWhole(errPath);
    return run;
}

}  // namespace viewer::test
