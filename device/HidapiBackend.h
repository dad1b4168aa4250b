#pragma once
// Real HID interfaces through hidapi (hidraw on Linux), removals from a libudev monitor and
// from the device node itself.

#include "HidBackend.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct udev;
struct udev_monitor;

namespace teedesk {

class HidapiHandle;
struct HidapiNotices;

// Where the kernel shows each hidraw node's device, with its report descriptor.
constexpr const char* kHidrawClassDirectory = "/sys/class/hidraw";

class HidapiBackend final : public HidBackend {
public:
    explicit HidapiBackend(std::string hidrawClassDirectory = kHidrawClassDirectory);
    ~HidapiBackend() override;

    // Each path once; of a watch's interfaces, the one that speaks its protocol first.
    std::vector<std::string> Enumerate() override;
    std::optional<HidAttributes> ReadAttributes(const std::string& path) override;
    // Takes the node for this program alone: an interface another program holds is Busy.
    HidOpenResult Open(const std::string& path) override;
    void SetRemovalCallback(RemovalCallback callback) override;
    std::string noticeProblem() const override { return noticeProblem_; }

private:
    void MonitorLoop();
    void NodeRemoved(const std::string& path);
    void Notify(const std::string& path);
    bool SpeaksWatchProtocol(const std::string& path) const;

    const std::string hidrawClassDirectory_;
    std::mutex mutex_; // attributes_, open_
    std::map<std::string, HidAttributes> attributes_;
    struct OpenInterface {
        std::string path;
        std::weak_ptr<HidapiHandle> handle;
        std::shared_ptr<std::atomic<bool>> removalReported; // once per open, by udev or the node
    };
    std::vector<OpenInterface> open_;
    // Held while the callback runs, so that once it is replaced no call of the old one is
    // under way: its owner may go right after.
    std::mutex callbackMutex_;
    RemovalCallback callback_;

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int monitorFd_ = -1;
    std::string noticeProblem_;
    // Shared with the handles' I/O threads, which may outlive the backend.
    std::shared_ptr<HidapiNotices> notices_;
    std::thread monitorThread_;
};

} // namespace teedesk
