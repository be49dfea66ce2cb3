// Helpers shared by the fuzz harnesses. A harness feeds outside bytes to one
// entry point; the user-facing errors the entry may raise are expected, every
// other escape (another exception type, a broken invariant, a sanitizer
// report) is a finding and ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/text.h"

// Stops the run with the failed condition; a harness check must not depend on
// NDEBUG, so it is not an assert.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) ::viewer::fuzz::fail(#condition, __FILE__, __LINE__);               \
    } while (false)

namespace viewer::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz invariant broken: %s at %s:%d\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

inline std::span<const std::uint8_t> bytesOf(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}

// Texts reach the parsers the way the readers produce them: decoded with toWide.
inline std::u16string textOf(std::span<const std::uint8_t> bytes) { return toWide(bytes); }

// A raised error must carry one of the messages the entry is documented to
// raise; anything else (an exception from the library, a stray system error)
// is reported as a finding.
inline void requireKnownMessage(const std::runtime_error& error, std::initializer_list<std::string_view> known) {
    const std::string_view message = error.what();
    for (std::string_view k : known) {
        if (message == k) return;
    }
    std::fprintf(stderr, "unexpected error message: %s\n", error.what());
    std::fflush(stderr);
    std::abort();
}

}  // namespace viewer::fuzz
