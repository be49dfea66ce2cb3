/*
 * Sorts the arguments in one left-to-right pass into switches, a thread count and paths, which may
 * be mixed until "--" turns the rest into paths. A later -j overrides an earlier one. The first
 * bad argument, or a pass that found no path, ends in the usage line and no options.
 */
#include "tools/info/info_options.h"

#include <algorithm>
#include <string>

#include "tools/info/info_format.h"

namespace viewer {
namespace {

// The three-digit limit keeps n below 1000, so it cannot overflow: "008" gives 8, "257" and "+4"
// nothing.
std::optional<unsigned> jobCount(PathView text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned n = 0;
    for (const auto c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n < 1 || n > kMaxInfoJobs) return std::nullopt;
    return n;
}

}  // namespace

std::optional<InfoOptions> parseInfoOptions(std::span<const PathName> args, unsigned processors, const WriteUtf8& err) {
    InfoOptions options;
    options.jobs = std::clamp(processors, 1u, kMaxInfoJobs);
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const PathName& arg = args[i];
        // An empty argument counts as a path, which also keeps arg[0] in range.
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            options.paths.push_back(arg);
        } else if (isAscii(arg, "--")) {
            optionsEnded = true;
        } else if (isAscii(arg, "--json")) {
            options.json = true;
        } else if (isAscii(arg, "-r")) {
            options.recursive = true;
        } else if (arg.size() >= 2 && arg[1] == 'j') {
            PathView value = PathView(arg).substr(2);
            // "-j8" leaves "8" here; a bare "-j" consumes the next argument, and as the last one
            // stays empty, which jobCount refuses.
            if (value.empty() && i + 1 < args.size()) value = args[++i];
            const std::optional<unsigned> n = jobCount(value);
            if (!n) {
                err("tarnwick-info: -j needs a number of threads from 1 to " + std::to_string(kMaxInfoJobs) + "\n");
                err(kInfoUsage);
                return std::nullopt;
            }
            options.jobs = *n;
        } else {
            err("tarnwick-info: unknown option " + terminalLine(displayPath(arg)) + "\n");
            err(kInfoUsage);
            return std::nullopt;
        }
    }
    if (options.paths.empty()) {
        err(kInfoUsage);
        return std::nullopt;
    }
    return options;
}

}  // namespace viewer
