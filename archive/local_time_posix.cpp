/*
 * Converts through localtime_r, which fills the caller's own tm instead of a shared one; tm_gmtoff
 * counts seconds, so 32400 becomes 540 minutes.
 */
#include <ctime>

#include "archive/local_time.h"

namespace viewer {

std::optional<LocalTime> localTimeOf(std::int64_t unixSeconds) {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::nullopt;
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(local.tm_gmtoff / 60)};
}

}  // namespace viewer
