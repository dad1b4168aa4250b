#pragma once
// The buses of simulated watches the options choose, on the system's own terms: a socket bus in
// a folder on Linux, a bus inside the process on Windows (which has no Unix sockets).

#include "BackendStack.h"
#include "SimulatedWatch.h"

#include <string>

namespace teedesk {

// One simulated watch and the backend on its bus into `stack`; false with `problem` in words
// when the watch does not start.
bool StartSimulatedWatch(sim::WatchOptions options, BackendStack& stack, std::string& problem);
// The backend on the virtual bus in `directory` (--hid-dir); false with `problem` in words
// where the system has no such bus.
bool OpenBusFolder(const std::string& directory, BackendStack& stack, std::string& problem);

} // namespace teedesk
