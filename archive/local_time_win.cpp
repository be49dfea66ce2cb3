#include <ctime>

#include "archive/local_time.h"

namespace viewer {

std::optional<LocalTime> localTimeOf(std::int64_t unixSeconds) {
    const __time64_t t = unixSeconds;
    std::tm local{};
    if (_localtime64_s(&local, &t) != 0) return std::nullopt;
    // The C runtime's tm has no offset: the local fields read as UTC, less the moment itself.
    std::tm copy = local;
    const __time64_t asUtc = _mkgmtime64(&copy);
    if (asUtc == -1) return std::nullopt;
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>((asUtc - t) / 60)};
}

}  // namespace viewer
