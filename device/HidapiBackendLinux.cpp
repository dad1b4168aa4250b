// The hidapi backend's Linux side: removals from a libudev monitor, and the watch's protocol
// interface told by the report descriptor the kernel shows under /sys.
#include "HidapiBackend.h"

#include "HidapiNode.h"
#include "HidapiNotices.h"
#include "ReportDescriptor.h"

#include <hidapi.h>
#include <libudev.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace teedesk {

namespace {

// An eventfd sums what is written to it, and each wake-up adds 1. So a read value at or above 2^32
// means the stop was written, however many wake-ups piled up with it.
constexpr uint64_t kStopMonitor = 1ULL << 32; // distinct from the notice wake-ups
// A longer report descriptor is read only up to this many bytes.
constexpr size_t kMaxReportDescriptor = 4096;

} // namespace

// wakeFd carries both the handles' end notices and the stop request; monitorFd stays -1 without
// udev, and then only wakeFd is polled.
struct HidapiBackend::Monitor {
    std::string hidrawClassDirectory;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    int monitorFd = -1;
    int wakeFd = -1;
    std::thread thread;

    void Loop(HidapiBackend& backend);
};

HidapiBackend::HidapiBackend(std::string hidrawClassDirectory)
    : notices_(std::make_shared<HidapiNotices>()), monitor_(std::make_unique<Monitor>())
{
    monitor_->hidrawClassDirectory = std::move(hidrawClassDirectory);
    hid_init();
    monitor_->wakeFd = eventfd(0, EFD_CLOEXEC);
    // Adds 1 to the eventfd counter, which wakes the monitor thread so it runs NotifyEnded.
    notices_->wake = [fd = monitor_->wakeFd] {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = write(fd, &one, sizeof one);
    };
    monitor_->context = udev_new();
    monitor_->monitor = monitor_->context ? udev_monitor_new_from_netlink(monitor_->context, "udev") : nullptr;
    // monitorFd is set only when the context, the netlink monitor, the hidraw filter and enabling
    // all succeed.
    if (monitor_->monitor &&
        udev_monitor_filter_add_match_subsystem_devtype(monitor_->monitor, "hidraw", nullptr) >= 0 &&
        udev_monitor_enable_receiving(monitor_->monitor) >= 0)
        monitor_->monitorFd = udev_monitor_get_fd(monitor_->monitor);
    if (monitor_->monitorFd < 0)
        noticeProblem_ = "cannot listen to udev for device removals: an unplugged watch is noticed from its "
                         "device node instead, within about a second";
    // Started last, since Loop reads every field set above.
    monitor_->thread = HidapiNode::StartThread([this] { monitor_->Loop(*this); });
}

HidapiBackend::~HidapiBackend()
{
    {
        std::lock_guard lock(notices_->mutex);
        notices_->open = false;
        // The stop value is written after open is cleared and before the join. The loop runs one
        // last NotifyEnded on reading it, then returns.
        [[maybe_unused]] ssize_t ignored = write(monitor_->wakeFd, &kStopMonitor, sizeof kStopMonitor);
    }
    monitor_->thread.join();
    // Closed only after the join, so the loop never polls a closed descriptor.
    close(monitor_->wakeFd);
    if (monitor_->monitor)
        udev_monitor_unref(monitor_->monitor);
    if (monitor_->context)
        udev_unref(monitor_->context);
    // A closed handle whose write the kernel still holds finishes later, still using hidapi.
    if (notices_->ioThreads == 0)
        hid_exit();
}

bool HidapiBackend::SpeaksWatchProtocol(const std::string& path) const
{
    // For /dev/hidraw3 this takes hidraw3 and reads <dir>/hidraw3/device/report_descriptor. A path
    // without '/' gives npos + 1 = 0, which is the whole path.
    const std::string node = path.substr(path.rfind('/') + 1);
    std::ifstream file(monitor_->hidrawClassDirectory + "/" + node + "/device/report_descriptor", std::ios::binary);
    std::array<char, kMaxReportDescriptor> bytes{};
    file.read(bytes.data(), bytes.size());
    if (file.gcount() <= 0)
        return true; // nothing to tell it by: it keeps its place
    const auto descriptor = ReportDescriptor::Parse(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(file.gcount())));
    // A descriptor that does not parse also keeps its place.
    return !descriptor || descriptor->IsWatchProtocol();
}

void HidapiBackend::Monitor::Loop(HidapiBackend& backend)
{
    for (;;) {
        pollfd p[2] = {{wakeFd, POLLIN, 0}, {monitorFd, POLLIN, 0}};
        // Waits without a limit; an interrupted poll is retried, and any other error ends the
        // thread.
        if (poll(p, monitorFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[0].revents) {
            uint64_t value = 0;
            [[maybe_unused]] ssize_t ignored = read(wakeFd, &value, sizeof value);
            backend.NotifyEnded();
            if (value >= kStopMonitor)
                return;
        }
        if (monitorFd < 0 || !p[1].revents)
            continue;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device)
            continue;
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        // Only "remove" events that name a device node go on.
        if (action && node && std::strcmp(action, "remove") == 0)
            backend.NodeRemoved(node); // the hidraw backend's paths are the device nodes
        udev_device_unref(device);
    }
}

} // namespace teedesk
