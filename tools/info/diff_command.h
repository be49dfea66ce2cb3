// tarnwick-info --diff: two images' generation information compared, as text
// or one JSON object, with diff's exit statuses.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "compare/image_diff.h"
#include "tools/info/info_options.h"
#include "core/path_name.h"

namespace viewer {

inline constexpr int kDiffExitSame = 0;
inline constexpr int kDiffExitDifferent = 1;
inline constexpr int kDiffExitTrouble = 2;  // a usage error or a file that could not be read

struct DiffHost {
    WriteUtf8 out;
    WriteUtf8 err;
};

// Whether the arguments (program name excluded) ask for --diff.
bool isDiffCommand(std::span<const PathName> args);

int runDiffCommand(std::span<const PathName> args, const DiffHost& host);

// The JSON object of a comparison, without a line end: "generator", "prompt",
// "negative", "settings", "a", "b".
std::string formatDiffJson(const ImageDiff& diff, std::u16string_view pathA, std::u16string_view pathB);

}  // namespace viewer
