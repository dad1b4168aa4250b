#pragma once
// Where a simulated watch meets its host: a socket on a virtual HID bus, or the device side of
// a USB HID gadget on a real kernel's USB stack. Reports cross it whole, report id 0 first.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace teedesk::sim {

class WatchPort {
public:
    // Called on the port's own thread for every output report from the host.
    using ReportHandler = std::function<void(std::span<const uint8_t> report)>;

    virtual ~WatchPort() = default;

    virtual void SetHandler(ReportHandler handler) = 0;
    // Refuse opens, as an interface held by another program does; false where the port cannot.
    virtual bool SetRefuseOpen(bool refuse) = 0;
    // Plugged in from now on.
    virtual bool Plug() = 0;
    // The cable comes out: the host sees the interface go.
    virtual void Unplug() = 0;
    virtual bool plugged() const = 0;
    // Whether a host holds the interface open now; false where the port cannot tell.
    virtual bool held() const { return false; }
    // One input report to the host (any length; byte 0 is the report id).
    virtual bool Send(std::span<const uint8_t> report) = 0;
    virtual const std::string& path() const = 0;
};

} // namespace teedesk::sim
