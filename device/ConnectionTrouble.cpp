/*
 * Turns the link's record of its last discovery into one line for the user, checked in order: the
 * filter's interface absent, an open refused, then an identity check failed. Returns empty when
 * none applies.
 */
#include "ConnectionTrouble.h"

namespace teedesk {

std::string ConnectionTrouble(const DeviceLink& link)
{
    if (!link.filterFound())
        return "no interface at " + link.deviceFilter();
    const std::string refused = link.lastOpenFailurePath();
    switch (link.lastOpenError()) {
    case HidOpenError::Busy: return "the watch at " + refused + " is in use by another program";
    case HidOpenError::AccessDenied: return "this user may not open the watch at " + refused + " (permission denied)";
    case HidOpenError::Failed: return "the watch at " + refused + " could not be opened";
    case HidOpenError::None: break;
    }
    // Reached only when no open error was recorded.
    const std::string unidentified = link.lastIdentityFailurePath();
    if (!unidentified.empty())
        return "the watch at " + unidentified + " did not answer its identity check";
    return {};
}

} // namespace teedesk
