/*
 * The Linux side of SystemFile: paths go to the system as their own bytes, descriptors come from
 * open, facts from fstat, and reads at an offset from pread.
 */
#include "SystemFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teedesk {

std::filesystem::path SystemFile::Path(std::string_view utf8)
{
    // No conversion happens: the bytes go into the path unchanged, whatever they hold.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

int SystemFile::OpenToRead(const std::string& utf8)
{
    return ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

int SystemFile::OpenToWrite(const std::string& utf8)
{
    // The process umask narrows 0666, and O_CLOEXEC keeps the descriptor out of child programs.
    return ::open(utf8.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

std::FILE* SystemFile::OpenStream(const std::string& utf8) { return std::fopen(utf8.c_str(), "w"); }

bool SystemFile::Describe(int descriptor, Facts& facts)
{
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return false;
    facts.regular = S_ISREG(info.st_mode);
    facts.folder = S_ISDIR(info.st_mode);
    facts.size = info.st_size;
    return true;
}

int64_t SystemFile::ReadAt(int descriptor, void* destination, size_t length, uint64_t offset)
{
    // pread leaves the descriptor's own position where it was.
    return ::pread(descriptor, destination, length, static_cast<off_t>(offset));
}

bool SystemFile::NameIsFree(const std::string& utf8)
{
    // Any other failure, EACCES for one, counts as taken; errno is read only after lstat has
    // failed.
    struct stat existing {};
    // lstat: a dangling symbolic link names something too.
    return ::lstat(utf8.c_str(), &existing) != 0 && errno == ENOENT;
}

} // namespace teedesk
