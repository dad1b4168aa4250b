/*
 * Carries out OutputFile on POSIX systems. Open picks one of three ways: standard output for "-",
 * the node itself for an existing file that is not regular, or a mkstemp temporary beside the
 * target, made known to the stop cleanup. Commit and CommitAsNew both call Finish to sync and
 * close, then move the temporary into place by rename. A descriptor this class did not open,
 * standard output, is never closed.
 */
#include "OutputFile.h"

#include "StopCleanup.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teedesk::cli {

namespace {
// Past this many names taken the folder is not what it seems; give up with a message.
constexpr unsigned kMaxNameNumber = 10000;
} // namespace

int OutputFile::Open(std::string* reason)
{
    // Builds the message from errno and the asked-for path, handing it to `reason` when given and
    // to standard error otherwise.
    auto fail = [&](const char* what) {
        const std::string text = std::string(what) + " " + path_ + ": " + std::strerror(errno);
        if (reason)
            *reason = text;
        else
            std::fprintf(stderr, "%s\n", text.c_str());
        return -1;
    };
    if (path_ == "-") {
        descriptor_ = STDOUT_FILENO;
        return descriptor_;
    }
    struct stat existing {};
    // With asNew the stat is skipped, so nothing under the path is looked at: no realpath, and the
    // mode of a new file.
    const bool exists = !asNew_ && ::stat(path_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
            return fail("cannot write");
        }
        // Opened without O_CREAT or O_TRUNC, so a device or pipe is written as it stands.
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor_ < 0)
            return fail("cannot open");
        owned_ = true;
        return descriptor_;
    }
    if (exists) {
        char resolved[PATH_MAX];
        if (::realpath(path_.c_str(), resolved))
            target_ = resolved; // the file a link names is replaced, not the link
    }
    // The temporary sits in the target's folder, so the final rename stays on one file system.
    std::string temporary = target_ + ".XXXXXX";
    descriptor_ = CreateTemporary(temporary);
    if (descriptor_ < 0)
        return fail("cannot create");
    temporary_ = temporary;
    cleanupEntry_ = StopCleanup::AddFile(temporary_);
    owned_ = true;
    // An existing file's permission bits carry over, e.g. 0640 stays 0640.
    mode_t mode = existing.st_mode & 07777;
    if (!exists) {
        // umask can only be read by setting it, so it is set to 0 and put back at once; with a
        // mask of 022 a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask; // as an ordinary new file, not mkstemp's 0600
    }
    ::fchmod(descriptor_, mode);
    return descriptor_;
}

bool OutputFile::Finish()
{
    // Standard output is not ours, so there is nothing to sync or close.
    if (!owned_)
        return true;
    // A temporary reaches the disk before its name does, or a crash could leave an empty file
    // where the old one stood.
    bool ok = temporary_.empty() || ::fsync(descriptor_) == 0;
    // close runs even when fsync failed, so the descriptor never leaks; either failure makes the
    // result false.
    ok = ::close(descriptor_) == 0 && ok;
    owned_ = false;
    if (!ok)
        std::fprintf(stderr, "cannot write %s: %s\n", path_.c_str(), std::strerror(errno));
    return ok;
}

bool OutputFile::Commit()
{
    if (!Finish())
        return false;
    if (temporary_.empty())
        return true;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", path_.c_str(), std::strerror(errno));
        return false;
    }
    ForgetTemporary();
    return true;
}

bool OutputFile::CommitAsNew(const std::function<std::string(unsigned)>& name, std::string& chosen)
{
    if (!Finish())
        return false;
    // A file written in place has no temporary to name, so CommitAsNew returns false without a
    // message.
    if (temporary_.empty())
        return false;
    // Tries name(1) up to name(10000); a taken name moves on to the next number.
    for (unsigned number = 1; number <= kMaxNameNumber; ++number) {
        chosen = name(number);
        if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, chosen.c_str(), RENAME_NOREPLACE) == 0) {
            ForgetTemporary();
            return true;
        }
        if (errno == EEXIST)
            continue;
        // Any error other than a missing no-replace rename ends the search with a message.
        if (errno != EINVAL && errno != ENOSYS)
            break;
        // A file system without the no-replace rename: a hard link fails on a taken name too.
        if (::link(temporary_.c_str(), chosen.c_str()) == 0) {
            ::unlink(temporary_.c_str());
            ForgetTemporary();
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    std::fprintf(stderr, "cannot write %s: %s\n", chosen.c_str(), std::strerror(errno));
    return false;
}

bool OutputFile::IsInput(const std::string& output, const std::string& input)
{
    if (output == "-" || input == "-") // standard output, standard input
        return false;
    struct stat out {};
    struct stat in {};
    // If either path cannot be stat'ed, for instance an output that does not exist yet, they
    // cannot be the same file.
    if (::stat(output.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0)
        return false;
    // Same device and inode means the same file, whether reached through a hard link or a symbolic
    // one.
    if (out.st_dev != in.st_dev || out.st_ino != in.st_ino)
        return false;
    std::fprintf(stderr, "cannot write %s: it is the input file %s\n", output.c_str(), input.c_str());
    return true;
}

int OutputFile::CreateTemporary(std::string& pattern) { return ::mkstemp(pattern.data()); }

std::string OutputFile::TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return folder && *folder ? folder : "/tmp";
}

} // namespace teedesk::cli
