/*
 * Turns the path "-" into a temporary file holding what was read from standard input, so later
 * readers get an ordinary path; any other path passes through unchanged. Resolve copies at most
 * once per object and registers the temporary with StopCleanup. The destructor removes the file
 * and forgets that entry. Shown maps the temporary's path back to "standard input" for messages.
 */
#include "StandardInput.h"

#include "OutputFile.h"
#include "StopCleanup.h"
#include "SystemFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

namespace teedesk::cli {

StandardInput::~StandardInput()
{
    // Set as soon as the temporary exists, so a copy that failed partway is also removed here.
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(SystemFile::Path(temporary_), ignored);
    }
    StopCleanup::Forget(cleanupEntry_);
}

std::string StandardInput::Resolve(const std::string& path, uint64_t limit)
{
    if (path != "-")
        return path;
    // used_ is set before the copy starts, so even a failed first attempt makes every later "-"
    // fail.
    if (used_) {
        std::fprintf(stderr, "standard input (-) can be read only once\n");
        return {};
    }
    used_ = true;
    // CreateTemporary rewrites pattern with the chosen name, which is why name keeps the template
    // for the error message.
    const std::string name = OutputFile::TemporaryFolder() + "/teedesk-stdin-XXXXXX";
    std::string pattern = name;
    const int descriptor = OutputFile::CreateTemporary(pattern);
    if (descriptor < 0) {
        std::fprintf(stderr, "cannot keep standard input in %s: %s\n", name.c_str(), std::strerror(errno));
        return {};
    }
    temporary_ = pattern;
    // Registered before the copy, so a stop during a long read still removes the file.
    cleanupEntry_ = StopCleanup::AddFile(temporary_);

    std::vector<char> chunk(1u << 16);
    uint64_t copied = 0;
    bool ok = true;
    // With limit 10, each read asks for at most 11 - copied bytes, so copied stops at 11, one past
    // the limit.
    while (ok && copied <= limit) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), limit + 1 - copied));
        const ssize_t got = ::read(STDIN_FILENO, chunk.data(), want);
        // An interrupted read is retried without counting as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            std::fprintf(stderr, "cannot read standard input: %s\n", std::strerror(errno));
            ok = false;
        } else if (got == 0) {
            break;
        } else if (!WriteAllBytes(descriptor, chunk.data(), static_cast<size_t>(got))) {
            std::fprintf(stderr, "cannot keep standard input in %s: %s\n", temporary_.c_str(), std::strerror(errno));
            ok = false;
        }
        copied += got > 0 ? static_cast<uint64_t>(got) : 0;
    }
    ::close(descriptor);
    // An empty result marks failure; the partial file stays until the destructor.
    return ok ? temporary_ : std::string();
}

std::string StandardInput::Shown(const std::string& path) const
{
    return !temporary_.empty() && path == temporary_ ? "standard input" : path;
}

} // namespace teedesk::cli
