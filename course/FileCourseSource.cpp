/*
 * Opens a course file by descriptor and accepts it only when it is a regular file whose length the
 * system reports, keeping the descriptor and that length until Close or destruction. ReadAt then
 * fills a buffer from any offset, looping over partial reads. Open closes whatever was held first,
 * so one object can be opened again.
 */
#include "FileCourseSource.h"

#include "SystemFile.h"

#include <cerrno>
#include <unistd.h>

namespace teedesk {

FileCourseSource::~FileCourseSource() { Close(); }

FileOpenStatus FileCourseSource::Open(const std::string& path)
{
    Close();
    // Non-blocking, so that naming a pipe cannot hang the worker before the length check.
    const int fd = SystemFile::OpenToRead(path);
    if (fd < 0)
        return FileOpenStatus::CannotOpen;
    SystemFile::Facts info;
    if (!SystemFile::Describe(fd, info)) {
        ::close(fd);
        return FileOpenStatus::CannotGetLength;
    }
    if (info.folder) {
        ::close(fd);
        return FileOpenStatus::CannotOpen;
    }
    // Anything that is not a regular file, such as a device or a pipe, or a negative size, has no
    // usable length, so it counts as a length failure rather than an open failure.
    if (!info.regular || info.size < 0) {
        ::close(fd);
        return FileOpenStatus::CannotGetLength;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(info.size);
    return FileOpenStatus::Opened;
}

void FileCourseSource::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool FileCourseSource::ReadAt(uint64_t offset, uint8_t* destination, size_t length)
{
    if (fd_ < 0)
        return false;
    size_t done = 0;
    while (done < length) {
        const uint64_t at = offset + done;
        // at < offset catches a position that wrapped past 2^64, and the INT64_MAX bound keeps it
        // within the signed 64-bit range.
        if (at < offset || at > static_cast<uint64_t>(INT64_MAX))
            return false;
        const int64_t got = SystemFile::ReadAt(fd_, destination + done, length - done, at);
        // An interrupted read is retried at the same position.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // an error, or the file ended early
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace teedesk
