// The download against the simulated watch on a bus: the real packets, the real link, the
// generated rounds.

#include "ConnectionState.h"
#include "Converted.h"
#include "DeviceSession.h"
#include "PlayDataDownload.h"
#include "RecordingHost.h"
#include "SimulatedWatch.h"
#include "TempDir.h"
#include "TestBus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace teedesk;
using namespace teedesk::test;
using namespace std::chrono_literals;

namespace {

// Binary read of the whole file; one that cannot be opened gives an empty string.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test plugs one simulated watch into the test bus and drives the session's link against it;
// the global connection flag is set on plugging and cleared in TearDown, so it cannot carry into
// another test.
class OverBus : public testing::TestWithParam<uint16_t> {
protected:
    void Plug(sim::WatchOptions options)
    {
        watch = bus.Watch(sim::DefaultSocketName(options.modelIndex), options);
        ASSERT_TRUE(watch->Plug());
        ASSERT_TRUE(link.Discover());
        ASSERT_TRUE(link.Identify());
        session.RouteRemovals(RunAtOnce);
        g_bDeviceConnected = 1;
    }
    void TearDown() override { g_bDeviceConnected = 0; }

    TestBus bus;
    TempDir folder;
    std::unique_ptr<sim::SimulatedWatch> watch; // goes after the session, as a bus does
    DeviceSession session{BackendStack{{}, bus.Backend(), {}}, {{}, 200ms}};
    DeviceLink& link = session.link();
    RecordingHost host;
};

TEST_P(OverBus, DownloadWritesWhatTheConverterWrites)
{
    sim::WatchOptions options;
    options.modelIndex = GetParam();
    options.sessions = sim::GenerateSessions(7, 3, GetParam());
    Plug(options);

    // The link must count the three generated sessions before the download is asked for them.
    const std::optional<uint32_t> count = CountSessions(link);
    ASSERT_EQ(count, 3u);
    const std::string path = folder.File("play.csv");
    DownloadSummary summary;
    const TransferResult result = DownloadPlayData(link, path, *count, host, {}, &summary);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(summary.sessionsWritten, 3u);
    // The file must equal byte for byte what Converted produces from the same sessions, and the
    // download must leave no host messages.
    EXPECT_EQ(Contents(path), Converted(GetParam(), options.sessions));
    EXPECT_EQ(host.messages().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, OverBus, testing::Values(kModelPin, kModelBandF, kModelBandA));

TEST_F(OverBus, UnpluggedMidSessionLeavesTheRestOut)
{
    sim::WatchOptions options;
    options.modelIndex = kModelBandA;
    options.sessions = sim::GenerateSessions(3, 3, kModelBandA);
    Plug(options);
    const std::string path = folder.File("play.csv");

    // Session 0 whole, then the watch goes away at block 5 of session 1.
    DownloadSummary summary;
    std::atomic<int> selections{0};
    DownloadEnvironment environment;
    environment.deviceConnected = [&] { return g_bDeviceConnected != 0; };
    // The counter arms the fault only once, at the first position report of 100.
    host.onPosition = [&](int position) {
        if (position == 100 && ++selections == 1)
            watch->SetFaults([] {
                sim::Faults faults;
                faults.unplugAfterBlock = 5;
                return faults;
            }());
    };
    const TransferResult result = DownloadPlayData(link, path, 3, host, environment, &summary);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(summary.sessionsWritten, 1u);
    // Sessions 1 and 2 are reported as left out, and the file holds only session 0's converted
    // text.
    EXPECT_EQ(summary.firstLeftOut, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Contents(path), Converted(kModelBandA, {options.sessions[0]}));
    // The last host event must be an Unlock even though the download did not complete.
    EXPECT_EQ(host.events().back().kind, HostEvent::Unlock);
}

} // namespace
