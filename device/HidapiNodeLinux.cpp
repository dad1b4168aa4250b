#include "HidapiNode.h"

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teedesk {

namespace {

HidOpenError OpenErrorOf(int why)
{
    if (why == EACCES || why == EPERM)
        return HidOpenError::AccessDenied;
    if (why == EBUSY || why == EWOULDBLOCK)
        return HidOpenError::Busy;
    return HidOpenError::Failed;
}

} // namespace

// A descriptor of our own: its open tells why a node cannot be opened (errno does not survive
// hidapi's clean-up), and its lock keeps other programs off the watch while we hold it.
std::unique_ptr<HidapiNode> HidapiNode::Take(const std::string& path, HidOpenError& error)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = OpenErrorOf(errno);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        close(fd);
        error = why == EWOULDBLOCK ? HidOpenError::Busy : HidOpenError::Failed;
        return nullptr;
    }
    error = HidOpenError::None;
    return std::unique_ptr<HidapiNode>(new HidapiNode(path, fd));
}

HidOpenError HidapiNode::WhyOpenFailed(const std::string&)
{
    return HidOpenError::Failed;
}

// hidapi's read fails on EINTR, which would end the handle.
std::thread HidapiNode::StartThread(std::function<void()> body)
{
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

HidapiNode::HidapiNode(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor)
{
    struct stat node{};
    fstat(descriptor_, &node);
    device_ = node.st_dev;
    inode_ = node.st_ino;
    special_ = node.st_rdev;
}

HidapiNode::~HidapiNode()
{
    close(descriptor_);
}

// Unplugged: the node hangs up, then goes (or another device takes its name).
bool HidapiNode::Gone() const
{
    pollfd p{descriptor_, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return true;
    struct stat now{};
    if (stat(path_.c_str(), &now) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ENODEV;
    return now.st_dev != device_ || now.st_ino != inode_ || now.st_rdev != special_;
}

} // namespace teedesk
