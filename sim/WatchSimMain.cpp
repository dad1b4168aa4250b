// teedesk-watchsim: simulated watches on a virtual HID bus, for the desktop program, the CLI and
// scripts to meet without hardware. Runs until SIGINT or SIGTERM, then removes its sockets.

#include "WatchSimModes.h"
#include "WatchSimOptions.h"

using namespace teedesk::sim;

int main(int argc, char** argv)
{
    WatchSimOptions options;
    if (const std::optional<int> status = ParseWatchSimOptions(argc, argv, options))
        return *status;
    return options.replay ? ServeReplay(options) : ServeWatches(options);
}
