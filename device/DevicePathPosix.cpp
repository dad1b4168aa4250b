/*
 * Turns a relative path into an absolute, lexically normalized one against the current folder,
 * leaving empty paths or failed lookups unchanged; paths compare byte for byte.
 */
#include "DevicePath.h"

#include <filesystem>
#include <system_error>

namespace teedesk {

std::string DevicePath::Absolute(std::string path)
{
    std::error_code error;
    if (!path.empty()) {
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (!error)
            path = absolute.lexically_normal().string();
    }
    return path;
}

bool DevicePath::Same(const std::string& a, const std::string& b)
{
    return a == b;
}

} // namespace teedesk
