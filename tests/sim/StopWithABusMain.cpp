// Starts a private bus as the window program does (no signal handling of its own), then
// stops itself with the signal given as its argument: the bus must go all the same.

#include "PrivateBus.h"

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    teedesk::sim::WatchOptions options;
    options.modelIndex = 2;
    teedesk::sim::PrivateBus bus(options);
    if (!bus.ok())
        return 3;
    std::raise(std::atoi(argv[1]));
    return 4;
}
