// Measures how much memory a piece of work takes by running it in a forked
// child, so that nothing the test process already holds counts. Linux only:
// it reads the child's /proc/self/status.
#pragma once

#ifdef __linux__
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace viewer::test {

// A field of /proc/self/status in KiB ("VmHWM:", "VmPeak:"), or -1.
inline long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

// The resident high-water mark of another running process in KiB, once it
// has become `program` (its /proc/PID/exe names it), else -1: a sample taken
// between the fork and the exec reads the forking test's own peak, and the
// peak wait4 reports includes it too.
inline long programPeakKib(int pid, std::string_view program) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || exe.filename() != program) return -1;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

struct ChildOutcome {
    long growthKib = -1;  // how far `field` rose during the work; -1 when the child failed
    std::string message;  // what the work returned
};

// Runs `work` in a forked child and reports how far the status field rose
// while it ran. For "VmHWM:" the resident peak is first reset to the current
// size through clear_refs where the kernel allows it.
inline ChildOutcome runInChild(const char* field, const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (std::string(field) == "VmHWM:") std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKib(field);
        const std::string message = work();
        const std::string report = std::to_string(statusKib(field) - before) + "\n" + message;
        (void)!write(fds[1], report.data(), report.size());
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildOutcome outcome;
    const std::size_t lf = report.find('\n');
    if (!WIFEXITED(status) || lf == std::string::npos) return outcome;
    outcome.growthKib = std::stol(report.substr(0, lf));
    outcome.message = report.substr(lf + 1);
    return outcome;
}

}  // namespace viewer::test
#endif
