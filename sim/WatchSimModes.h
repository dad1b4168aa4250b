#pragma once
// The two ways teedesk-watchsim runs: watches served until a stop signal, or one transcript
// replayed to its end. Each returns the exit status.

#include "WatchSimOptions.h"

#include <filesystem>
#include <optional>
#include <string>

#include <signal.h>

namespace teedesk::sim {

// --watch: simulated watches on a bus, or one through a USB HID gadget.
int ServeWatches(const WatchSimOptions& options);
// --replay: one interface answering from the transcript until it ends, differs or is stopped.
int ServeReplay(const WatchSimOptions& options);

// SIGINT and SIGTERM blocked on this thread and every thread it starts afterwards; the set to wait for.
sigset_t BlockStopSignals();
// The bus folder, created when missing; nothing after a message.
std::optional<std::filesystem::path> BusFolder(const std::string& bus);

} // namespace teedesk::sim
