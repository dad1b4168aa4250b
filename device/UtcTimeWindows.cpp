#include "UtcTime.h"

namespace teedesk {

std::time_t UtcTime::Seconds(std::tm fields) { return ::_mkgmtime(&fields); }

bool UtcTime::Fields(std::time_t seconds, std::tm& fields) { return ::gmtime_s(&fields, &seconds) == 0; }

bool UtcTime::LocalFields(std::time_t seconds, std::tm& fields) { return ::localtime_s(&fields, &seconds) == 0; }

std::optional<int> UtcTime::LocalOffsetMinutes(std::tm local)
{
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    // No tm_gmtoff here: the same fields, now settled by mktime, read as UTC differ from the
    // real instant by the offset.
    const std::time_t asUtc = ::_mkgmtime(&local);
    if (asUtc == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<int>((asUtc - seconds) / 60);
}

} // namespace teedesk
