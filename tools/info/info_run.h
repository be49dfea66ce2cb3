// The tarnwick-info command without its process entry: arguments in, text out
// through the given writers, the exit status back.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace viewer {

inline constexpr int kInfoExitOk = 0;
inline constexpr int kInfoExitReadFailed = 1;  // at least one file failed; the others were still printed
inline constexpr int kInfoExitUsage = 2;       // nothing was read

inline constexpr std::string_view kInfoUsage = "usage: tarnwick-info [--json] FILE...\n";

// Receives UTF-8 text, one whole record or message per call.
using WriteUtf8 = std::function<void(std::string_view)>;

// args excludes the program name. "--json" selects JSON Lines; "--" ends the options.
// Must run where readImageMetadata may (on Windows: COM initialised).
int runInfo(std::span<const std::u16string> args, const WriteUtf8& out, const WriteUtf8& err);

}  // namespace viewer
