#pragma once
// The bus a test of the host's protocol logic runs on: the socket bus in a temporary folder on
// Linux, the bus inside the process where there are no Unix sockets. On both, an interface's
// path is a file name in the temporary folder, so paths compare as they always have.

#include "HidBackend.h"
#include "SimulatedWatch.h"
#include "TempDir.h"
#include "WatchPort.h"

#include <memory>
#include <string>

namespace teedesk::sim {
class InProcessBus;
}

namespace teedesk::test {

class TestBus {
public:
    TestBus();
    ~TestBus();
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    const std::string& path() const { return folder_.path(); }
    // The path of the interface named `name`.
    std::string File(const std::string& name) const { return folder_.File(name); }

    // The host's backend on this bus (one at a time); it may outlive the watches or go first.
    std::unique_ptr<HidBackend> Backend();
    // An interface whose output reports go to the handler set on it, unplugged until Plug.
    std::unique_ptr<sim::WatchPort> Port(const std::string& name, HidAttributes attributes);
    // A simulated watch at `name`, unplugged until Plug.
    std::unique_ptr<sim::SimulatedWatch> Watch(const std::string& name, sim::WatchOptions options);

private:
    TempDir folder_;
    std::shared_ptr<sim::InProcessBus> inProcess_; // only where the bus is in the process
};

} // namespace teedesk::test
