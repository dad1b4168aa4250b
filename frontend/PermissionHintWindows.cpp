#include "PermissionHint.h"

namespace teedesk {

// Windows opens HID interfaces without a rule of ours: nothing a person could install.
std::string PermissionHint(const std::string&) { return {}; }

} // namespace teedesk
