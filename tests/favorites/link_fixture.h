// The folders prepare_link_fixture.sh made on the Linux side, seen from the
// Windows test under Wine (which maps / to Z:).
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

#include "core/text.h"

namespace viewer::test {

// The Windows form of a path given in an environment variable ("C:/x" or a
// Unix path, which Wine shows on Z:), or empty when the variable is not set
// (the test then skips).
inline std::u16string windowsPathFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return {};
    std::u16string path = toWide(std::string_view(value));
    if (path.front() == u'/') path.insert(0, u"Z:");
    for (char16_t& c : path) {
        if (c == u'/') c = u'\\';
    }
    return path;
}

inline std::u16string linkFixture() { return windowsPathFromEnvironment("TARNWICK_LINK_FIXTURE"); }

inline std::u16string fixturePath(const std::u16string& relative) {
    std::u16string path = linkFixture() + u"\\" + relative;
    for (char16_t& c : path) {
        if (c == u'/') c = u'\\';
    }
    return path;
}

#define REQUIRE_LINK_FIXTURE()                                                                       \
    if (::viewer::test::linkFixture().empty()) {                                                     \
        GTEST_SKIP() << "TARNWICK_LINK_FIXTURE is not set; run through ctest to get the link folders"; \
    }

}  // namespace viewer::test
