#pragma once
// The device side of a USB HID gadget (configfs, usb_f_hid): the simulated watch served to a
// real kernel's USB stack through /dev/hidgN. The gadget's reports carry no report id, so the
// leading 0 of a report goes on the way in and comes off on the way out.

#include "WatchPort.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace teedesk::sim {

class GadgetDevice final : public WatchPort {
public:
    // `node` is the gadget's device file. With a `udcFile` (the gadget's UDC attribute in
    // configfs) Plug binds it to `udcName` and Unplug unbinds it: the cable goes in and out.
    // Without one, whoever made the gadget plugs it; the device follows the node as it comes
    // and goes. An empty `udcName` means the name bound now, else the first controller.
    GadgetDevice(std::string node, std::string udcFile = {}, std::string udcName = {});
    ~GadgetDevice() override;

    GadgetDevice(const GadgetDevice&) = delete;
    GadgetDevice& operator=(const GadgetDevice&) = delete;

    void SetHandler(ReportHandler handler) override;
    // A gadget cannot turn an open away: the host side decides that.
    bool SetRefuseOpen(bool refuse) override { return !refuse; }
    bool Plug() override;
    void Unplug() override;
    bool plugged() const override { return serving_; }
    bool Send(std::span<const uint8_t> report) override;
    const std::string& path() const override { return node_; }

    const std::string& udcName() const { return udcName_; }

private:
    void ServeLoop();
    bool WriteUdc(const std::string& text) const;

    const std::string node_;
    const std::string udcFile_;
    std::string udcName_;

    std::mutex handlerMutex_;
    ReportHandler handler_;

    std::mutex lifecycleMutex_;
    std::atomic<bool> serving_{false};
    std::atomic<int> fd_{-1};
    int wakeFd_ = -1;
    std::thread server_;
};

} // namespace teedesk::sim
