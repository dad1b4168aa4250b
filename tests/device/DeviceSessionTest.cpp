// The device session against a simulated watch on a bus of its own: where a removal is handled,
// and a session going while the backend is handing it a removal.

#include "ConnectionState.h"
#include "DeviceSession.h"
#include "SimulatedWatch.h"
#include "TestBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace teedesk;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kExchangeLimit{200};
constexpr std::chrono::seconds kBound{10}; // only a fault gets near it

// Keeps the handlings it is given, as a window's queue does, until the test runs them.
class QueueDispatcher {
public:
    RemovalDispatcher dispatcher()
    {
        return [this](std::function<void()> handling) {
            std::unique_lock lock(mutex_);
            queued_.push_back(std::move(handling));
            changed_.notify_all();
            changed_.wait(lock, [this] { return !hold_; });
        };
    }
    // The dispatcher does not return until Release.
    void Hold()
    {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    bool WaitQueued(size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBound, [&] { return queued_.size() >= count; });
    }
    void RunAll()
    {
        std::vector<std::function<void()>> handlings;
        {
            std::lock_guard lock(mutex_);
            handlings.swap(queued_);
        }
        for (auto& handling : handlings)
            handling();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::function<void()>> queued_;
    bool hold_ = false;
};

class DeviceSessionTest : public testing::Test {
protected:
    DeviceSessionTest()
    {
        sim::WatchOptions options;
        options.modelIndex = kModelBandA;
        watch = bus.Watch(sim::DefaultSocketName(kModelBandA), options);
        session = std::make_unique<DeviceSession>(BackendStack{{}, bus.Backend(), {}},
                                                  DeviceSessionSettings{{}, kExchangeLimit});
    }
    ~DeviceSessionTest() override
    {
        queue.Release();
        session.reset();
        g_bDeviceConnected = 0;
    }

    // Discovery and identity once, as a watcher check does.
    void Connect()
    {
        ASSERT_TRUE(watch->Plug());
        ASSERT_TRUE(session->link().Discover());
        ASSERT_TRUE(session->link().Identify());
        g_bDeviceConnected = 1;
    }

    test::TestBus bus;
    std::unique_ptr<sim::SimulatedWatch> watch; // goes after the session
    QueueDispatcher queue;
    std::unique_ptr<DeviceSession> session;
};

TEST_F(DeviceSessionTest, ARemovalIsHandledWhereTheDispatcherRunsIt)
{
    session->RouteRemovals(queue.dispatcher());
    Connect();
    g_hDetectEvent.Wait(0ms); // resets a signal left by an earlier test

    watch->Unplug();
    ASSERT_TRUE(queue.WaitQueued(1));
    EXPECT_TRUE(session->link().isOpen()) << "nothing is handled on the notice thread";
    EXPECT_EQ(g_bDeviceConnected, 1);

    queue.RunAll();
    EXPECT_FALSE(session->link().isOpen());
    EXPECT_EQ(g_bDeviceConnected, 0);
    EXPECT_TRUE(g_hDetectEvent.Wait(0ms)) << "the watcher is woken";
}

TEST_F(DeviceSessionTest, GoingWhileARemovalIsDispatchedWaitsForItAndDropsItsHandling)
{
    session->RouteRemovals(queue.dispatcher());
    Connect();
    queue.Hold();
    watch->Unplug();
    ASSERT_TRUE(queue.WaitQueued(1)); // the notice thread is inside the dispatcher now

    std::atomic<bool> gone{false};
    std::thread going([&] {
        session.reset();
        gone = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(gone) << "the session waits for the notice under way";
    queue.Release();
    going.join();
    EXPECT_TRUE(gone);
    EXPECT_EQ(g_pDeviceLink.load(), nullptr);
    EXPECT_EQ(g_bDeviceConnected, 0);

    // The handling reaches its queue's end after the session went: it touches nothing.
    g_bDeviceConnected = 1;
    queue.RunAll();
    EXPECT_EQ(g_bDeviceConnected, 1);
}

} // namespace
