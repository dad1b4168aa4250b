/*
 * Supplies the socket-path constructor: it wraps the path in a VhidDevice carrying the model's HID
 * attributes and delegates to the port constructor.
 */
#include "ReplayWatch.h"

#include "SimulatedWatch.h"
#include "VhidDevice.h"

namespace teedesk::sim {

ReplayWatch::ReplayWatch(std::string socketPath, uint16_t modelIndex, Transcript transcript)
    : ReplayWatch(std::make_unique<VhidDevice>(std::move(socketPath), AttributesOf(modelIndex)), modelIndex,
                  std::move(transcript))
{
}

} // namespace teedesk::sim
