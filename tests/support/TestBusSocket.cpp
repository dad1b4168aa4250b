/*
 * Socket-bus TestBus: the backend gets the temporary folder, and each port or watch is a device at
 * a file name in it.
 */
#include "TestBus.h"

#include "VhidBackend.h"
#include "VhidDevice.h"

namespace teedesk::test {

TestBus::TestBus() = default;

TestBus::~TestBus() = default;

std::unique_ptr<HidBackend> TestBus::Backend() { return std::make_unique<VhidBackend>(path()); }

std::unique_ptr<sim::WatchPort> TestBus::Port(const std::string& name, HidAttributes attributes)
{
    return std::make_unique<sim::VhidDevice>(File(name), attributes);
}

std::unique_ptr<sim::SimulatedWatch> TestBus::Watch(const std::string& name, sim::WatchOptions options)
{
    // Built from the path, not from Port.
    return std::make_unique<sim::SimulatedWatch>(File(name), std::move(options));
}

} // namespace teedesk::test
