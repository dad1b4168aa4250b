#pragma once
// A stand-in for hidapi's Windows library, linked into a test program instead of it, so the
// backend's Windows side meets interfaces that Wine has none of: listed, opened, unplugged.

#include "HidBackend.h"

#include <string>
#include <vector>

namespace teedesk::test::fakewinhid {

struct Device {
    std::string path; // as hidapi spells it
    HidAttributes attributes;
    bool openFails = false;
};

void Reset(std::vector<Device> devices);
// Reads and writes on the device's handles fail from now on, as when it is pulled out.
void Unplug(const std::string& path);
int opens();
int closes();

} // namespace teedesk::test::fakewinhid
