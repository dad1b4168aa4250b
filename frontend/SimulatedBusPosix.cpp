/*
 * On Linux a simulated watch runs on a private socket bus in a folder, and VhidBackend talks to
 * whatever bus lives in a given folder.
 */
#include "SimulatedBus.h"

#include "PrivateBus.h"
#include "VhidBackend.h"

namespace teedesk {

bool StartSimulatedWatch(sim::WatchOptions options, BackendStack& stack, std::string& problem)
{
    auto bus = std::make_shared<sim::PrivateBus>(std::move(options));
    if (!bus->ok()) {
        problem = "cannot start the simulated watch in " + bus->parent();
        return false;
    }
    stack.backend = std::make_unique<VhidBackend>(bus->directory());
    // underneath keeps the bus alive as long as the stack holds the backend that uses its folder.
    stack.underneath = std::move(bus);
    return true;
}

bool OpenBusFolder(const std::string& directory, BackendStack& stack, std::string&)
{
    stack.backend = std::make_unique<VhidBackend>(directory);
    return true;
}

} // namespace teedesk
