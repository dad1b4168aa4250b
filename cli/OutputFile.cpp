/*
 * Holds the parts of OutputFile that are the same on every system: the full-write loop, the
 * removal of an uncommitted temporary, and WriteWhole, which opens, writes and commits in one
 * call.
 */
#include "OutputFile.h"

#include "StopCleanup.h"
#include "SystemFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace teedesk::cli {

bool WriteAllBytes(int descriptor, const void* bytes, size_t size)
{
    const auto* next = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(descriptor, next + done, size - done);
        // An interrupted write is tried again; a zero return counts as a failure so the loop
        // cannot spin forever.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

OutputFile::OutputFile(std::string path, bool asNew) : path_(std::move(path)), asNew_(asNew), target_(path_) {}

OutputFile::~OutputFile()
{
    // The descriptor is closed before the temporary is removed; after a commit temporary_ is
    // already empty, so nothing is deleted.
    if (owned_ && descriptor_ >= 0)
        ::close(descriptor_);
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(SystemFile::Path(temporary_), ignored);
    }
    ForgetTemporary();
}

void OutputFile::ForgetTemporary()
{
    // Dropping the stop cleanup's entry keeps a later signal from deleting the file under its
    // final name.
    StopCleanup::Forget(cleanupEntry_);
    cleanupEntry_ = -1;
    temporary_.clear();
}

bool OutputFile::WriteWhole(const std::string& path, const void* bytes, size_t size)
{
    OutputFile file(path);
    const int descriptor = file.Open();
    if (descriptor < 0)
        return false;
    if (!WriteAllBytes(descriptor, bytes, size)) {
        // errno is still the one the failed write left.
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return file.Commit();
}

} // namespace teedesk::cli
