/*
 * The POSIX calls behind UtcTime: timegm, the reentrant gmtime_r and localtime_r, and tm_gmtoff
 * for the offset.
 */
#include "UtcTime.h"

namespace teedesk {

std::time_t UtcTime::Seconds(std::tm fields) { return ::timegm(&fields); }

bool UtcTime::Fields(std::time_t seconds, std::tm& fields) { return ::gmtime_r(&seconds, &fields) != nullptr; }

bool UtcTime::LocalFields(std::time_t seconds, std::tm& fields) { return ::localtime_r(&seconds, &fields) != nullptr; }

std::optional<int> UtcTime::LocalOffsetMinutes(std::tm local)
{
    local.tm_isdst = -1;
    if (std::mktime(&local) == static_cast<std::time_t>(-1))
        return std::nullopt;
    // mktime fills tm_gmtoff in seconds east of UTC, so 32400 gives 540.
    return static_cast<int>(local.tm_gmtoff / 60);
}

} // namespace teedesk
