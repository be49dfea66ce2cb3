// The version of the readers' rules: raise it whenever any reader, parser or
// view reads a file differently than before (a new generator, a changed
// limit, a fixed misreading). Stores of what was read (the archive's index)
// read every file again when the version they were made with differs.
#pragma once

namespace viewer {

inline constexpr int kReaderRulesVersion = 3;

}  // namespace viewer
