/*
 * Builds a watch on a virtual HID bus by wrapping a VhidDevice that carries its model's
 * attributes.
 */
#include "SimulatedWatch.h"

#include "VhidDevice.h"

namespace teedesk::sim {

SimulatedWatch::SimulatedWatch(std::string socketPath, WatchOptions options)
    : SimulatedWatch(std::make_unique<VhidDevice>(std::move(socketPath), AttributesOf(options.modelIndex)),
                     std::move(options))
{
}

} // namespace teedesk::sim
