// A file time as the user's clock shows it, with the offset from UTC that
// held at that moment (summer time included).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace viewer {

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int offsetMinutes = 0;  // east of UTC
};

// Nothing for a time the system cannot convert (on Windows, whose C runtime
// refuses them, any time before 1970).
std::optional<LocalTime> localTimeOf(std::int64_t unixSeconds);

// "2026-12-25T18:31:00+09:00"; empty for a time the system cannot convert.
std::string isoLocalTime(std::int64_t unixNanoseconds);

}  // namespace viewer
