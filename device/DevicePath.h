#pragma once
// Interface paths as the backends spell them, and a device filter the user gives compared with
// them: on Linux a device node or a bus file, on Windows also a device path (\\?\hid#...), which
// no folder holds and which the system writes in either case.

#include <string>

namespace teedesk {

class DevicePath {
public:
    // A relative file path taken from the current folder; a device path as it is; UTF-8 in and out.
    static std::string Absolute(std::string path);
    // The same interface, as the system compares its paths.
    static bool Same(const std::string& a, const std::string& b);
};

} // namespace teedesk
