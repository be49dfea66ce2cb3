// tarnwick-info on POSIX systems: arguments are file names as bytes, output
// is UTF-8.
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/info/archive_command.h"
#include "tools/info/diff_command.h"
#include "tools/info/info_run.h"

namespace {

viewer::WriteUtf8 writerFor(std::FILE* stream) {
    return [stream](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);  // a script reading the pipe sees each record at once
    };
}

// The processors this process may run on, which is what "all cores" means
// inside a container or under taskset.
unsigned usableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
    // Paths are the bytes the system gave, for the archive's commands and the reading alike.
    const std::vector<viewer::PathName> args(argv + (argc > 0 ? 1 : argc), argv + argc);
    if (viewer::isDiffCommand(args)) {
        return viewer::runDiffCommand(args, viewer::DiffHost{writerFor(stdout), writerFor(stderr)});
    }
    if (viewer::isArchiveCommand(args)) {
        viewer::ArchiveHost host;
        host.out = writerFor(stdout);
        host.err = writerFor(stderr);
        host.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
        host.processors = usableProcessors();
        return viewer::runArchiveCommand(args, host);
    }
    viewer::InfoHost host;
    host.out = writerFor(stdout);
    host.err = writerFor(stderr);
    host.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    host.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    host.processors = usableProcessors();
    return viewer::runInfo(args, host);
}
