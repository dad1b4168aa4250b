#include "SystemFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace teedesk {

// Bytes that are not UTF-8 (a name in the ANSI code page, say) would make the standard
// library's converter throw. Each bad sequence becomes '?' instead, which no Windows file name
// holds: every call on the path then fails as for a missing file, and nothing is created.
std::filesystem::path SystemFile::Path(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX));
    DWORD flags = MB_ERR_INVALID_CHARS;
    int length = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
    if (length == 0) {
        flags = 0;
        length = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, wide.data(), length);
    if (flags == 0)
        std::replace(wide.begin(), wide.end(), L'\xFFFD', L'?');
    return std::filesystem::path(std::move(wide));
}

int SystemFile::OpenToRead(const std::string& utf8)
{
    // Windows has no FIFOs to block on; binary, or the runtime would turn CR LF into LF.
    return ::_wopen(Path(utf8).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int SystemFile::OpenToWrite(const std::string& utf8)
{
    return ::_wopen(Path(utf8).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

std::FILE* SystemFile::OpenStream(const std::string& utf8)
{
    // Binary, so that the lines end as on Linux.
    return ::_wfopen(Path(utf8).c_str(), L"wb");
}

bool SystemFile::Describe(int descriptor, Facts& facts)
{
    struct _stat64 info {};
    if (::_fstat64(descriptor, &info) != 0)
        return false;
    facts.regular = (info.st_mode & _S_IFMT) == _S_IFREG;
    facts.folder = (info.st_mode & _S_IFMT) == _S_IFDIR;
    facts.size = info.st_size;
    return true;
}

int64_t SystemFile::ReadAt(int descriptor, void* destination, size_t length, uint64_t offset)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD wanted = length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
    DWORD got = 0;
    if (!ReadFile(handle, destination, wanted, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        errno = EIO;
        return -1;
    }
    return got;
}

bool SystemFile::NameIsFree(const std::string& utf8)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(Path(utf8), error);
    if (status.type() == std::filesystem::file_type::not_found) {
        errno = ENOENT;
        return true;
    }
    return false;
}

} // namespace teedesk
