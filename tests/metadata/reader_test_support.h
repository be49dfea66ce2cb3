// Helpers shared by the reader tests: those of testing/ (the message of a
// raised error, a fresh temporary folder, the COM apartment the JPEG reader
// needs on Windows) and a path's text.
#pragma once

#include <filesystem>
#include <string>

#include "testing/test_support.h"

namespace viewer::test {

inline std::u16string pathText(const std::filesystem::path& path) { return path.u16string(); }

}  // namespace viewer::test
