// The socket bus itself: the private bus's folder and its clean-up on a stop signal, and a
// device that finds its socket path taken (Linux only).

#include "DeviceLink.h"
#include "PrivateBus.h"
#include "SimulatedWatch.h"
#include "TempDir.h"
#include "VhidBackend.h"
#include "VhidDevice.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace teedesk;
using namespace teedesk::sim;

namespace {

constexpr std::chrono::milliseconds kLimit{300};

WatchOptions Options(uint16_t model)
{
    WatchOptions options;
    options.modelIndex = model;
    return options;
}

} // namespace

TEST(PrivateBus, ServesItsWatchAndRemovesTheFolder)
{
    std::string directory;
    {
        WatchOptions options = Options(kModelBandF);
        options.sessions = GenerateSessions(1, 2, kModelBandF);
        PrivateBus bus(options);
        ASSERT_TRUE(bus.ok());
        directory = bus.directory();
        EXPECT_EQ(bus.watch().path(), directory + "/watch-bandF.hid");

        VhidBackend backend(bus.directory());
        DeviceLink link(backend, kLimit);
        ASSERT_TRUE(link.Discover());
        EXPECT_EQ(link.model().modelIndex, kModelBandF);
        EXPECT_TRUE(link.Identify());
        EXPECT_EQ(link.OpeningExchange(Command::SessionCount, 0, 0), 2u);
        link.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(directory));
}

namespace {

using teedesk::test::TempDir;

// The exit status of the bus program stopped by `signal` (128 + the signal when it ended it).
int StopWithABus(const std::string& temporaries, int signal)
{
    const pid_t child = fork();
    if (child == 0) {
        setenv("TMPDIR", temporaries.c_str(), 1);
        const std::string number = std::to_string(signal);
        execl(TEEDESK_STOP_WITH_A_BUS, TEEDESK_STOP_WITH_A_BUS, number.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// In $TMPDIR, and gone even when a signal ends the program (the window's included: nothing
// else handles the signal there).
TEST(PrivateBus, LivesInTmpdirAndGoesWithASignal)
{
    TempDir temporaries;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        EXPECT_EQ(StopWithABus(temporaries.path(), signal), 128 + signal);
        EXPECT_TRUE(std::filesystem::is_empty(temporaries.path())) << "signal " << signal;
    }
    // Where it would be is seen too: the folder is made there while it runs.
    const char* chosen = std::getenv("TMPDIR");
    const std::optional<std::string> before = chosen ? std::optional<std::string>(chosen) : std::nullopt;
    setenv("TMPDIR", temporaries.path().c_str(), 1);
    {
        PrivateBus bus(Options(kModelBandA));
        ASSERT_TRUE(bus.ok());
        EXPECT_EQ(bus.parent(), temporaries.path());
        EXPECT_EQ(bus.directory().rfind(temporaries.path() + "/teedesk-bus-", 0), 0u) << bus.directory();
    }
    if (before)
        setenv("TMPDIR", before->c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(temporaries.path()));
}

TEST(VhidDevice, SecondDeviceOnALivePathIsRefusedAndAStaleOneReplaced)
{
    TempDir bus;
    const std::string path = bus.File("watch-bandA.hid");
    auto first = std::make_unique<SimulatedWatch>(path, Options(kModelBandA));
    ASSERT_TRUE(first->Plug());
    SimulatedWatch second(path, Options(kModelBandA));
    EXPECT_FALSE(second.Plug()) << "the running watch's socket was taken over";
    EXPECT_TRUE(VhidDevice::Serving(path));

    VhidBackend backend(bus.path());
    DeviceLink link(backend, kLimit);
    ASSERT_TRUE(link.Discover()) << "the first watch is still served";
    link.Close();

    // A socket file left by a watch that died (bound, never listened on) is no obstacle.
    first.reset();
    const int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(stale);
    EXPECT_FALSE(VhidDevice::Serving(path));
    EXPECT_TRUE(second.Plug());
}
