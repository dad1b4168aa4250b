#pragma once
// Real HID interfaces through hidapi (hidraw on Linux, the HID services on Windows), removals
// from the system's device notices (a libudev monitor, or Windows' device notifications) and
// from the interface itself.

#include "HidBackend.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace teedesk {

class HidapiHandle;
struct HidapiNotices;

#ifndef _WIN32
// Where the kernel shows each hidraw node's device, with its report descriptor.
constexpr const char* kHidrawClassDirectory = "/sys/class/hidraw";
#endif

class HidapiBackend final : public HidBackend {
public:
#ifdef _WIN32
    HidapiBackend();
#else
    explicit HidapiBackend(std::string hidrawClassDirectory = kHidrawClassDirectory);
#endif
    ~HidapiBackend() override;

    // Each path once; of a watch's interfaces, the one that speaks its protocol first.
    std::vector<std::string> Enumerate() override;
    std::optional<HidAttributes> ReadAttributes(const std::string& path) override;
    // Takes the interface for this program alone where the system allows it: an interface
    // another program holds is Busy.
    HidOpenResult Open(const std::string& path) override;
    void SetRemovalCallback(RemovalCallback callback) override;
    std::string noticeProblem() const override { return noticeProblem_; }

private:
    struct Monitor; // the system's device notices, on a thread of its own

    void NodeRemoved(const std::string& path);
    void Notify(const std::string& path);
    void NotifyEnded(); // the handles' ends, on the monitor's thread
    bool SpeaksWatchProtocol(const std::string& path) const;
#ifdef _WIN32
    // The path as hidapi spells it of an interface it listed or we opened, if any.
    std::optional<std::string> KnownPath(const std::string& systemName);
#endif

    std::mutex mutex_; // attributes_, open_
    std::map<std::string, HidAttributes> attributes_;
    struct OpenInterface {
        std::string path;
        std::weak_ptr<HidapiHandle> handle;
        std::shared_ptr<std::atomic<bool>> removalReported; // once per open, by the system or the handle
    };
    std::vector<OpenInterface> open_;
    // Held while the callback runs, so that once it is replaced no call of the old one is
    // under way: its owner may go right after.
    std::mutex callbackMutex_;
    RemovalCallback callback_;

    std::string noticeProblem_;
    // Shared with the handles' I/O threads, which may outlive the backend.
    std::shared_ptr<HidapiNotices> notices_;
    std::unique_ptr<Monitor> monitor_;
};

} // namespace teedesk
