#include "GadgetDevice.h"


#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teedesk::sim {

namespace {

// How often a gadget without its node (unbound) looks for it again, and how often a bound one
// checks that its node is still the one it opened.
constexpr std::chrono::milliseconds kNodeCheck{20};
// A reply the host does not take within this is dropped: a host that closed the node reads none.
constexpr std::chrono::milliseconds kSendLimit{1000};

std::string ReadTrimmed(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string FirstController()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/udc", error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

bool SameNode(int fd, const std::string& node)
{
    struct stat opened{}, now{};
    return fstat(fd, &opened) == 0 && stat(node.c_str(), &now) == 0 && opened.st_ino == now.st_ino &&
           opened.st_rdev == now.st_rdev;
}

} // namespace

GadgetDevice::GadgetDevice(std::string node, std::string udcFile, std::string udcName)
    : node_(std::move(node)), udcFile_(std::move(udcFile)), udcName_(std::move(udcName))
{
    if (udcName_.empty() && !udcFile_.empty())
        udcName_ = ReadTrimmed(udcFile_);
    if (udcName_.empty() && !udcFile_.empty())
        udcName_ = FirstController();
}

GadgetDevice::~GadgetDevice() { Unplug(); }

void GadgetDevice::SetHandler(ReportHandler handler)
{
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

bool GadgetDevice::WriteUdc(const std::string& text) const
{
    std::FILE* file = std::fopen(udcFile_.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fputs((text + "\n").c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

bool GadgetDevice::Plug()
{
    std::lock_guard lifecycle(lifecycleMutex_);
    if (serving_)
        return true;
    if (!udcFile_.empty() && ReadTrimmed(udcFile_) != udcName_ && (udcName_.empty() || !WriteUdc(udcName_))) {
        std::fprintf(stderr, "gadget %s: cannot bind %s to controller %s\n", node_.c_str(), udcFile_.c_str(),
                     udcName_.empty() ? "(none present)" : udcName_.c_str());
        return false;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0)
        return false;
    serving_ = true;
    server_ = std::thread([this] { ServeLoop(); });
    return true;
}

void GadgetDevice::Unplug()
{
    std::lock_guard lifecycle(lifecycleMutex_);
    if (!serving_)
        return;
    // The cable first, as a real removal takes the device away before its side stops.
    if (!udcFile_.empty() && !WriteUdc(""))
        std::fprintf(stderr, "gadget %s: cannot unbind %s\n", node_.c_str(), udcFile_.c_str());
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof one);
    server_.join();
    close(wakeFd_);
    wakeFd_ = -1;
    serving_ = false;
}

bool GadgetDevice::Send(std::span<const uint8_t> report)
{
    const int fd = fd_;
    if (fd < 0 || report.empty())
        return false;
    // One write is one report: the gadget cuts at report_length and never joins two writes.
    const std::span<const uint8_t> data = report.subspan(1);
    const auto deadline = std::chrono::steady_clock::now() + kSendLimit;
    for (;;) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n == static_cast<ssize_t>(data.size()))
            return true;
        if (n >= 0 || (errno != EAGAIN && errno != EINTR))
            return false;
        // The previous reply is still queued: the host has not read it yet.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(p, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return false;
        if (p[1].revents)
            return false;
    }
}

void GadgetDevice::ServeLoop()
{
    std::array<uint8_t, 1 + 1024> buffer{};
    int fd = -1;
    auto drop = [&] {
        fd_ = -1;
        close(fd);
        fd = -1;
    };
    for (;;) {
        if (fd < 0) {
            fd = open(node_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            fd_ = fd;
        }
        pollfd p[2] = {{wakeFd_, POLLIN, 0}, {fd, POLLIN, 0}};
        const int ready = poll(p, fd >= 0 ? 2 : 1, static_cast<int>(kNodeCheck.count()));
        if (ready < 0 && errno != EINTR)
            break;
        if (p[0].revents)
            break;
        if (fd < 0)
            continue;
        if (ready == 0 || !(p[1].revents & POLLIN)) {
            // Unbound and bound again: a new node, and the old handle serves nothing.
            if ((p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) || !SameNode(fd, node_))
                drop();
            continue;
        }
        // Every output report is read at once: the gadget queues the host's next one only then.
        const ssize_t n = read(fd, buffer.data() + 1, buffer.size() - 1);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR)
                drop();
            continue;
        }
        if (n == 0)
            continue;
        buffer[0] = 0;
        ReportHandler handler;
        {
            std::lock_guard lock(handlerMutex_);
            handler = handler_;
        }
        if (handler)
            handler(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n) + 1));
    }
    if (fd >= 0)
        drop();
}

} // namespace teedesk::sim
