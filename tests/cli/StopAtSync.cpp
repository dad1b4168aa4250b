// Preloaded into teedesk-cli by the command tests: the first fsync raises the signal named by
// TEEDESK_TEST_SIGNAL_AT_SYNC, so a stop lands exactly where an output is complete but not
// yet in place, whatever the command and however fast it runs.

#include <csignal>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

extern "C" int fsync(int descriptor)
{
    using Sync = int (*)(int);
    static const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    if (const char* signal = std::getenv("TEEDESK_TEST_SIGNAL_AT_SYNC"))
        kill(getpid(), std::atoi(signal));
    return next(descriptor);
}
