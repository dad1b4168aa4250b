#pragma once
// A HID bus inside the process, for systems without Unix SEQPACKET sockets: the host's backend
// and the simulated watches' ports meet in memory. It behaves as the socket bus does: reports
// cross whole (report id 0 first, a short one stays short), one open at a time per interface,
// a removal fails the open interface and is reported once, on a thread of the bus's own.

#include "HidBackend.h"
#include "WatchPort.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace teedesk::sim {

class InProcessBus final : public HidBackend {
public:
    InProcessBus();
    ~InProcessBus() override;

    InProcessBus(const InProcessBus&) = delete;
    InProcessBus& operator=(const InProcessBus&) = delete;

    // An interface at `path`, present while its port is plugged. A second port plugs at a path
    // only while no other is plugged there. The port and the bus may go in either order.
    std::unique_ptr<WatchPort> AddPort(std::string path, HidAttributes attributes);

    // Plugged interfaces in byte-wise order of their paths.
    std::vector<std::string> Enumerate() override;
    std::optional<HidAttributes> ReadAttributes(const std::string& path) override;
    HidOpenResult Open(const std::string& path) override;
    void SetRemovalCallback(RemovalCallback callback) override;

    struct Wires;

private:
    void NoticeLoop();

    std::shared_ptr<Wires> wires_;
    std::thread notices_;
};

} // namespace teedesk::sim
