#include "WatchSimModes.h"

#include <cstdio>

#include <pthread.h>

namespace teedesk::sim {

sigset_t BlockStopSignals()
{
    // The watches' threads inherit this mask, so only the main thread's wait sees the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

std::optional<std::filesystem::path> BusFolder(const std::string& bus)
{
    std::error_code error;
    std::filesystem::create_directories(bus, error);
    std::filesystem::path path = std::filesystem::absolute(bus, error).lexically_normal();
    if (!std::filesystem::is_directory(path)) {
        std::fprintf(stderr, "cannot use %s as the bus folder\n", bus.c_str());
        return std::nullopt;
    }
    return path;
}

} // namespace teedesk::sim
