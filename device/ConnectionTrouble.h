#pragma once

#include "DeviceLink.h"

#include <string>

namespace teedesk {

// Why no watch counts as connected, when more can be said than that none is there: the path
// to look at and what is wrong with it. Empty when there is nothing to add.
std::string ConnectionTrouble(const DeviceLink& link);

} // namespace teedesk
