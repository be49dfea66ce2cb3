// Files and folders of a Windows test or benchmark through the Win32 API, so
// that what is measured or checked meets the paths the program meets.
#pragma once

#include <string>

namespace viewer::test {

// Creates or replaces the file with exactly these bytes; false when any step failed.
bool writeWholeFile(const std::u16string& path, const std::string& bytes);
// The folder and everything below it, as far as it can be removed.
void removeTree(const std::u16string& folder);

}  // namespace viewer::test
