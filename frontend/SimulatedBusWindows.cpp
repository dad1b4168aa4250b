#include "SimulatedBus.h"

#include "InProcessBus.h"

namespace teedesk {

namespace {

// A device path of no folder, so a device filter keeps it as given.
constexpr const char* kSimulatedFolder = R"(\\.\teedesk-simulated\)";

} // namespace

bool StartSimulatedWatch(sim::WatchOptions options, BackendStack& stack, std::string& problem)
{
    auto bus = std::make_unique<sim::InProcessBus>();
    const uint16_t model = options.modelIndex;
    auto watch = std::make_shared<sim::SimulatedWatch>(
        bus->AddPort(kSimulatedFolder + sim::DefaultSocketName(model), sim::AttributesOf(model)), std::move(options));
    if (!watch->Plug()) {
        problem = "cannot start the simulated watch";
        return false;
    }
    // The bus goes before the watch, as the backend before what it stands on.
    stack.backend = std::move(bus);
    stack.underneath = std::move(watch);
    return true;
}

bool OpenBusFolder(const std::string& directory, BackendStack&, std::string& problem)
{
    problem = "--hid-dir " + directory +
              ": a virtual bus folder (Unix sockets) exists on Linux only; on Windows use --simulate MODEL";
    return false;
}

} // namespace teedesk
