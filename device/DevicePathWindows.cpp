#include "DevicePath.h"

#include "SystemFile.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include <windows.h>

namespace teedesk {

namespace {

// \\?\hid#vid_...#{...}: no file, and made "absolute" it would be rewritten.
bool IsDevicePath(std::string_view path)
{
    return path.starts_with(R"(\\?\)") || path.starts_with(R"(\\.\)");
}

std::wstring Folded(const std::string& path)
{
    std::wstring wide = SystemFile::Path(path).native();
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    return wide;
}

} // namespace

std::string DevicePath::Absolute(std::string path)
{
    if (path.empty() || IsDevicePath(path))
        return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(SystemFile::Path(path), error);
    if (error)
        return path;
    // The UTF-8 form: string() would be the ANSI code page's.
    const std::u8string utf8 = absolute.lexically_normal().u8string();
    return {utf8.begin(), utf8.end()};
}

// Windows compares its paths without regard to case, and either slash separates.
bool DevicePath::Same(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const std::wstring x = Folded(a);
    const std::wstring y = Folded(b);
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace teedesk
