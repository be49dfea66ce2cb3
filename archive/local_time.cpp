#include "archive/local_time.h"

#include <cstdio>
#include <cstdlib>

namespace viewer {

std::string isoLocalTime(std::int64_t unixNanoseconds) {
    // Floor division: a time before 1970 still names the second it falls in.
    std::int64_t seconds = unixNanoseconds / 1'000'000'000;
    if (unixNanoseconds % 1'000'000'000 < 0) --seconds;
    const std::optional<LocalTime> t = localTimeOf(seconds);
    if (!t) return {};
    const int offset = std::abs(t->offsetMinutes);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t->year, t->month, t->day, t->hour, t->minute,
                  t->second, t->offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

}  // namespace viewer
