#pragma once
// The device side of one interface on a virtual HID bus: a listening SOCK_SEQPACKET socket
// that sends its attributes, grants one open at a time and hands output reports to a handler.

#include "HidBackend.h"
#include "WatchPort.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace teedesk::sim {

class VhidDevice final : public WatchPort {
public:
    VhidDevice(std::string socketPath, HidAttributes attributes);
    ~VhidDevice() override;

    VhidDevice(const VhidDevice&) = delete;
    VhidDevice& operator=(const VhidDevice&) = delete;

    void SetHandler(ReportHandler handler) override;
    // Refuse open requests, as an interface held by another program does.
    bool SetRefuseOpen(bool refuse) override
    {
        refuseOpen_ = refuse;
        return true;
    }

    // Creates the socket file: the interface is present from now on. False also when another
    // device still serves the path (a socket file left by one that died is replaced).
    bool Plug() override;
    // Whether a device listens at the path; a socket file left by one that died does not.
    static bool Serving(const std::string& socketPath);
    // Removes the socket file and closes every connection.
    void Unplug() override;
    bool plugged() const override { return listenFd_ >= 0; }

    // One input report datagram to the granted connection (any length).
    bool Send(std::span<const uint8_t> datagram) override;

    const std::string& path() const override { return path_; }
    bool held() const override { return grantedFd_ >= 0; }

private:
    void ServeLoop();
    void StopServing();

    const std::string path_;
    const HidAttributes attributes_;
    std::atomic<bool> refuseOpen_{false};

    std::mutex handlerMutex_;
    ReportHandler handler_;

    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<int> grantedFd_{-1};
    std::thread server_;
};

} // namespace teedesk::sim
