/*
 * Describes the command line as a grammar over the fields of one InfoOptions, which is returned
 * only when parsing succeeds and names a path.
 */
#include "tools/info/info_options.h"

#include <algorithm>
#include <string>

#include "tools/info/info_format.h"

namespace viewer {

std::optional<InfoOptions> parseInfoOptions(std::span<const PathName> args, unsigned processors, const WriteUtf8& err) {
    using Char = PathName::value_type;
    InfoOptions options;
    // Set before parsing, as the value without -j; a processor count of 0 becomes 1.
    options.jobs = std::clamp(processors, 1u, kMaxInfoJobs);
    CommandGrammar<Char> grammar;
    grammar.options = {flagOption<Char>("--json", options.json), flagOption<Char>("-r", options.recursive),
                       jobsOption<Char>(options.jobs, kMaxInfoJobs)};
    grammar.operands = "the paths";
    // Control characters in an argument are escaped, so a line feed cannot split the error
    // message.
    grammar.show = [](ArgView<Char> arg) { return terminalLine(displayPath(arg)); };
    ParsedCommandLine<Char> parsed = parseCommandLine(args, grammar);
    if (parsed.error) {
        err("tarnwick-info: " + *parsed.error + "\n");
        err(kUsage);
        return std::nullopt;
    }
    // Without paths, the usage text alone is written.
    if (parsed.operands.empty()) {
        err(kUsage);
        return std::nullopt;
    }
    options.paths = std::move(parsed.operands);
    return options;
}

}  // namespace viewer
