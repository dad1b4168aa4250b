/*
 * Builds a private bus in four steps. It picks a parent folder in which the socket's path fits a
 * Unix socket address, then makes a unique folder there with mkdtemp. It registers the folder and
 * the socket with StopCleanup, then creates the simulated watch on that socket and plugs it.
 * Teardown runs the other way round: the watch goes first, then the folder and everything in it,
 * and then the two cleanup entries are forgotten.
 */
#include "PrivateBus.h"

#include "StopCleanup.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <sys/un.h>

namespace teedesk::sim {

namespace {

constexpr const char* kPattern = "teedesk-bus-XXXXXX";

// $TMPDIR when set, unless the socket's path would pass the limit of a Unix socket address.
std::string ParentFolder(uint16_t modelIndex)
{
    const char* chosen = std::getenv("TMPDIR");
    std::string parent = chosen && *chosen ? chosen : "/tmp";
    // Trailing slashes are dropped so "/tmp/" does not give "//". Keeping at least one character
    // leaves a bare "/" intact.
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    // For example, "/tmp", a slash, the 18-character pattern, a slash and "watch-bandF.hid" (15
    // characters) come to 39. A length equal to sun_path's size also falls back, because no room
    // would be left for the terminating NUL.
    const size_t socketLength =
        parent.size() + 1 + std::char_traits<char>::length(kPattern) + 1 + DefaultSocketName(modelIndex).size();
    if (socketLength >= sizeof(sockaddr_un::sun_path))
        parent = "/tmp";
    return parent;
}

} // namespace

PrivateBus::PrivateBus(WatchOptions options) : parent_(ParentFolder(options.modelIndex))
{
    std::string pattern = parent_ + "/" + kPattern;
    // mkdtemp rewrites the X's in place in the string's own buffer. On failure directory_ stays
    // empty, and everything below treats that as "no folder".
    if (mkdtemp(pattern.data())) {
        directory_ = pattern;
        StopCleanup::InstallWhereDefault(program_invocation_short_name);
        folderEntry_ = StopCleanup::AddFolder(directory_);
    }
    // Without a folder the watch still exists, unplugged, so watch() is always usable.
    const std::string socket = directory_.empty() ? std::string() : directory_ + "/" + DefaultSocketName(options.modelIndex);
    if (!socket.empty())
        socketEntry_ = StopCleanup::AddFile(socket);
    watch_ = std::make_unique<SimulatedWatch>(socket, std::move(options));
    if (!directory_.empty())
        watch_->Plug();
}

PrivateBus::~PrivateBus()
{
    // The watch is destroyed before remove_all, so its socket is unplugged before the folder
    // holding it is deleted.
    watch_.reset();
    if (!directory_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(directory_, error);
    }
    StopCleanup::Forget(socketEntry_);
    StopCleanup::Forget(folderEntry_);
}

} // namespace teedesk::sim
