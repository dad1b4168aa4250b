/*
 * Runs a ConnectionWatcher thread against simulated watches on a test bus. It checks how polling,
 * wake-ups and removals change the shared connected flag and the link. The fixture registers a
 * removal handler on the link, which runs on the backend's notice thread. The handler records the
 * watcher's check count before HandleDeviceRemoval and the flag and link state after it, and these
 * records are read under a mutex. The destructor stops the watcher before clearing the removal
 * callback and the watches, so no thread can reach them afterwards.
 */
#include "ConnectionWatcher.h"
#include "DetectEvent.h"
#include "DeviceLink.h"
#include "DeviceSession.h"
#include "SimulatedWatch.h"
#include "TestBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace teedesk;
using namespace std::chrono_literals;

namespace {

// The polling period. Several tests wait a few periods to see the watcher stay quiet.
constexpr std::chrono::milliseconds kPeriod{100};
constexpr std::chrono::milliseconds kExchangeLimit{150};
// Long enough that a check seen within a few periods can only come from a wake-up.
constexpr std::chrono::milliseconds kNeverByItself{60s};

// Polls the condition every 5 ms until it holds or the limit passes, and returns whether it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// What the removal handler saw, taken on the backend's notice thread.
struct RemovalSeen {
    // A value of -1 marks a count the handler never filled in.
    int checksBefore = -1;
    int connectedAfter = -1;
    bool openAfter = true;
    std::string path;
};

class ConnectionWatcherTest : public testing::Test {
protected:
    // The watcher shares the link, event and flag with the removal handler. The derived fixture
    // lengthens the period.
    explicit ConnectionWatcherTest(std::chrono::milliseconds period = kPeriod) : watcher(link, event, connected, period)
    {
        link.RegisterDeviceNotifications([this](const std::string& path) {
            RemovalSeen seen;
            seen.path = path;
            // Read before handling, so the test can tell whether the watcher ran a check in
            // between.
            seen.checksBefore = watcher.checks();
            HandleDeviceRemoval(link, path, event, connected);
            seen.connectedAfter = connected;
            seen.openAfter = link.isOpen();
            std::lock_guard lock(mutex);
            removals.push_back(seen);
        });
    }

    ~ConnectionWatcherTest() override
    {
        watcher.Stop();
        backend->SetRemovalCallback({});
        watches.clear();
    }

    // As the main window starts it: the first check runs at once.
    void Start()
    {
        watcher.Start();
        event.Signal();
    }

    sim::SimulatedWatch& AddWatch(const std::string& name, uint16_t model, sim::Faults faults = {})
    {
        sim::WatchOptions options;
        options.modelIndex = model;
        options.faults = faults;
        watches.push_back(bus.Watch(name, options));
        EXPECT_TRUE(watches.back()->Plug());
        return *watches.back();
    }

    std::vector<RemovalSeen> Removals()
    {
        std::lock_guard lock(mutex);
        return removals;
    }

    bool WaitConnected(int value) { return WaitFor([&] { return connected == value; }); }

    test::TestBus bus;
    DetectEvent event;
    std::atomic<int> connected{0};
    std::mutex mutex;
    std::vector<RemovalSeen> removals;
    // Member order matters: backend before link and link before watcher, because each is built
    // from the one before.
    std::unique_ptr<HidBackend> backend = bus.Backend();
    DeviceLink link{*backend, kExchangeLimit};
    ConnectionWatcher watcher;
    std::vector<std::unique_ptr<sim::SimulatedWatch>> watches;
};

class SleepyWatcherTest : public ConnectionWatcherTest {
protected:
    // With a period of a minute, any check after the first within a test can only come from the
    // event.
    SleepyWatcherTest() : ConnectionWatcherTest(kNeverByItself) {}
};

size_t CountCommand(const sim::SimulatedWatch& watch, uint8_t command)
{
    // Counts requests with a given command byte in a snapshot of the watch's requests.
    const auto requests = watch.requests();
    return static_cast<size_t>(
        std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.command == command; }));
}

} // namespace

TEST_F(ConnectionWatcherTest, WatchPluggedInLaterIsFoundByPolling)
{
    Start();
    ASSERT_TRUE(WaitFor([&] { return watcher.checks() >= 3; }));
    EXPECT_EQ(connected, 0);

    // Nothing signals after the plug, so only a periodic check can connect.
    AddWatch("watch.hid", kModelBandA); // nobody signals the arrival
    ASSERT_TRUE(WaitConnected(1));
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.model().modelIndex, kModelBandA);
}

TEST_F(ConnectionWatcherTest, UnpluggingTheWatchClearsTheFlagAndClosesTheLinkFirst)
{
    sim::SimulatedWatch& watch = AddWatch("watch.hid", kModelBandF);
    Start();
    ASSERT_TRUE(WaitConnected(1));
    const int checksWhenConnected = watcher.checks();

    watch.Unplug();
    ASSERT_TRUE(WaitFor([&] { return !Removals().empty(); }));
    const RemovalSeen seen = Removals().front();
    EXPECT_EQ(seen.path, watch.path());
    // An unchanged check count means no watcher check ran between connecting and the removal being
    // handled.
    EXPECT_EQ(seen.checksBefore, checksWhenConnected) << "the watcher ran before the removal was handled";
    EXPECT_EQ(seen.connectedAfter, 0);
    EXPECT_FALSE(seen.openAfter);

    // Woken, the watcher finds nothing; plugged in again, the watch counts once more.
    ASSERT_TRUE(WaitFor([&] { return watcher.checks() > checksWhenConnected; }));
    EXPECT_EQ(connected, 0);
    ASSERT_TRUE(watch.Plug());
    EXPECT_TRUE(WaitConnected(1));
    EXPECT_EQ(Removals().size(), 1u) << "one removal, reported once";
}

TEST_F(ConnectionWatcherTest, UnpluggingAnotherInterfaceChangesNothing)
{
    AddWatch("a-watch.hid", kModelBandA);
    // An interface with attributes of no known model, plugged in beside the watch.
    const auto keyboard = bus.Port("z-keyboard.hid", {0x046D, 0xC31C, 1});
    ASSERT_TRUE(keyboard->Plug());
    Start();
    ASSERT_TRUE(WaitConnected(1));
    const int checks = watcher.checks();

    keyboard->Unplug();
    ASSERT_TRUE(WaitFor([&] { return !Removals().empty(); }));
    EXPECT_EQ(Removals().front().path, bus.File("z-keyboard.hid"));
    std::this_thread::sleep_for(3 * kPeriod);
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(link.isOpen());
    // Removing a path that is not the link's leaves the flag, the link and the check count as they
    // were for three periods.
    EXPECT_EQ(watcher.checks(), checks);
}

TEST_F(SleepyWatcherTest, MatchingRemovalWhileNotConnectedOnlyWakesTheWatcher)
{
    // Discovery leaves the path of the last interface it examined, a device of no known model.
    const auto keyboard = bus.Port("keyboard.hid", {0x046D, 0xC31C, 1});
    ASSERT_TRUE(keyboard->Plug());
    Start();
    ASSERT_TRUE(WaitFor([&] { return watcher.checks() == 1; }));
    ASSERT_TRUE(link.MatchesDevicePath(bus.File("keyboard.hid")));

    keyboard->Unplug();
    // With a minute-long period, reaching a second check shows that the removal signalled the
    // event.
    ASSERT_TRUE(WaitFor([&] { return watcher.checks() == 2; })) << "the removal did not wake the watcher";
    EXPECT_EQ(connected, 0);
    EXPECT_FALSE(link.isOpen());
}

TEST_F(ConnectionWatcherTest, FailedIdentityKeepsTheFlagClearAndIsRetriedEachPeriod)
{
    sim::Faults silent;
    silent.silentIdentity = true;
    sim::SimulatedWatch& watch = AddWatch("watch.hid", kModelBandA, silent);
    Start();

    // The flag is checked on every poll while identity requests pile up, one per period.
    ASSERT_TRUE(WaitFor([&] {
        EXPECT_EQ(connected, 0);
        return CountCommand(watch, Command::Identity) >= 3;
    }));
    EXPECT_TRUE(link.isOpen()) << "a watch that fails its identity check stays open";

    // Once the faults are cleared, the next periodic identity exchange succeeds.
    watch.SetFaults({});
    EXPECT_TRUE(WaitConnected(1));
}

TEST_F(ConnectionWatcherTest, RemovingAnUnidentifiedWatchClosesTheLink)
{
    sim::Faults silent;
    silent.silentIdentity = true;
    sim::SimulatedWatch& watch = AddWatch("watch.hid", kModelBandA, silent);
    Start();
    ASSERT_TRUE(WaitFor([&] { return CountCommand(watch, Command::Identity) >= 1; }));

    watch.Unplug();
    ASSERT_TRUE(WaitFor([&] { return !Removals().empty(); }));
    EXPECT_FALSE(Removals().front().openAfter);
    EXPECT_EQ(connected, 0);
}

TEST_F(ConnectionWatcherTest, ConnectedWatcherSleepsUntilWoken)
{
    sim::SimulatedWatch& watch = AddWatch("watch.hid", kModelBandA);
    Start();
    ASSERT_TRUE(WaitConnected(1));
    ASSERT_TRUE(WaitFor([&] { return CountCommand(watch, Command::Identity) == 1; }));
    // Clearing the requests makes any later exchange show up as new.
    watch.ClearRequests();
    const int checks = watcher.checks();

    // Five periods pass with no request and no check, so a connected watcher does not poll.
    std::this_thread::sleep_for(5 * kPeriod);
    EXPECT_TRUE(watch.requests().empty());
    EXPECT_EQ(watcher.checks(), checks);

    // Woken with the link still open, the check amounts to repeating the identity exchange.
    event.Signal();
    ASSERT_TRUE(WaitFor([&] { return watcher.checks() == checks + 1; }));
    ASSERT_TRUE(WaitFor([&] { return CountCommand(watch, Command::Identity) == 1; }));
    EXPECT_EQ(connected, 1);
}

class WatcherShutdown : public SleepyWatcherTest, public testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Connected, WatcherShutdown, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithWatch" : "WithoutWatch"; });

TEST_P(WatcherShutdown, StopJoinsTheThread)
{
    if (GetParam())
        AddWatch("watch.hid", kModelPin);
    Start();
    ASSERT_TRUE(WaitFor([&] { return watcher.checks() == 1; }));
    EXPECT_EQ(connected, GetParam() ? 1 : 0);

    // Stop must return even though the watcher would otherwise sleep for a minute. After it
    // returns, the check count stays fixed even when signalled.
    watcher.Stop(); // sleeping without a time limit or for a whole minute: must still end now
    const int checks = watcher.checks();
    event.Signal();
    std::this_thread::sleep_for(2 * kPeriod);
    EXPECT_EQ(watcher.checks(), checks);
    // The link is closed only once the thread is joined. Stop is then called again, and once more
    // by the fixture's destructor, so repeated calls must end quietly.
    link.Close(); // the link may go once the watcher is joined
    watcher.Stop();
}
