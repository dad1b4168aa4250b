// The bus inside the process as the host's backend and the watches' ports see it: what the
// socket bus promises holds here too.

#include "CommandPacket.h"
#include "InProcessBus.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

using namespace teedesk;
using namespace teedesk::sim;
using namespace std::chrono_literals;

namespace {

// These are two distinct attribute sets, so ReadAttributes shows which port holds a path.
constexpr HidAttributes kWatch{0x10C4, 0x8ADB, 1};
constexpr HidAttributes kKeyboard{0x046D, 0xC31C, 7};
// Only a fault waits this long: a read or write that should end early ends with another status.
constexpr std::chrono::milliseconds kLong{10s};
// This is the wait for reads and writes that are expected to time out, or to fail at once.
constexpr std::chrono::milliseconds kShort{20ms};

// Fills size bytes counting up from salt, then zeroes the first, so Report(4, 3) gives {0, 4, 5,
// 6}. Different salts give different contents.
std::vector<uint8_t> Report(size_t size, uint8_t salt)
{
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), salt);
    if (!bytes.empty())
        bytes[0] = 0; // the report id
    return bytes;
}

// What one side was handed (reports to the watch, removal notices to the host), and on which thread.
template <typename Item>
class Arrivals {
public:
    // Records the item with the calling thread's id and wakes any WaitFor.
    void Add(Item item)
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
    }
    // Returns true once count items have arrived, or false if they have not arrived after kLong.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kLong, [&] { return items_.size() >= count; });
    }
    // Copies under the lock, so callers get a snapshot while handler threads may still be adding.
    std::vector<Item> items()
    {
        std::lock_guard lock(mutex_);
        return items_;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Item> items_;
    std::vector<std::thread::id> threads_;
};

class Received : public Arrivals<std::vector<uint8_t>> {
public:
    WatchPort::ReportHandler Handler()
    {
        // Keeps its own copy of each report handed to the watch.
        return [this](std::span<const uint8_t> report) { Add({report.begin(), report.end()}); };
    }
};

class Removals : public Arrivals<std::string> {
public:
    HidBackend::RemovalCallback Callback()
    {
        return [this](const std::string& path) { Add(path); };
    }
};

} // namespace

// Ports are listed by path in byte order, not in the order they were added: upper-case Z sorts
// before lower-case a. bus/0.hid is added but never plugged, so it is neither listed nor openable.
TEST(InProcessBus, ListsPluggedInterfacesInByteOrderWithTheirAttributes)
{
    InProcessBus bus;
    auto b = bus.AddPort("bus/b.hid", kWatch);
    auto a = bus.AddPort("bus/a.hid", kKeyboard);
    auto upper = bus.AddPort("bus/Z.hid", kWatch);
    auto absent = bus.AddPort("bus/0.hid", kWatch);
    for (WatchPort* port : {b.get(), a.get(), upper.get()})
        ASSERT_TRUE(port->Plug());

    EXPECT_EQ(bus.Enumerate(), (std::vector<std::string>{"bus/Z.hid", "bus/a.hid", "bus/b.hid"}));
    const auto attributes = bus.ReadAttributes("bus/a.hid");
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->vendorId, kKeyboard.vendorId);
    EXPECT_EQ(attributes->productId, kKeyboard.productId);
    EXPECT_EQ(attributes->releaseNumber, kKeyboard.releaseNumber);
    EXPECT_FALSE(bus.ReadAttributes("bus/0.hid")) << "an unplugged port is not there";
    EXPECT_EQ(bus.Open("bus/0.hid").error, HidOpenError::Failed);
    EXPECT_EQ(bus.Open("bus/nothing.hid").error, HidOpenError::Failed);

    // Unplugging removes the path from the list at once.
    a->Unplug();
    EXPECT_EQ(bus.Enumerate(), (std::vector<std::string>{"bus/Z.hid", "bus/b.hid"}));
}

TEST(InProcessBus, GrantsOneOpenAtATime)
{
    InProcessBus bus;
    auto port = bus.AddPort("w.hid", kWatch);
    ASSERT_TRUE(port->Plug());
    EXPECT_FALSE(port->held());

    HidOpenResult first = bus.Open("w.hid");
    ASSERT_TRUE(first.handle);
    EXPECT_EQ(first.error, HidOpenError::None);
    EXPECT_TRUE(port->held());
    // While the first handle is held, a second open reports Busy rather than Failed.
    const HidOpenResult second = bus.Open("w.hid");
    EXPECT_FALSE(second.handle);
    EXPECT_EQ(second.error, HidOpenError::Busy);

    first.handle->Close();
    EXPECT_FALSE(port->held());
    uint8_t byte = 0;
    // After Close the handle stays dead: reads and writes fail at once, but the port itself can be
    // opened anew.
    EXPECT_EQ(first.handle->Write(Report(kReportSize, 1), kShort), HidWriteStatus::Failed) << "closed for good";
    EXPECT_EQ(first.handle->Read({&byte, 1}, kShort).status, HidReadStatus::Failed);
    EXPECT_TRUE(bus.Open("w.hid").handle) << "free again once closed";
}

TEST(InProcessBus, RefusedOpenIsBusyUntilLifted)
{
    InProcessBus bus;
    auto port = bus.AddPort("w.hid", kWatch);
    // Refusal can be set before plugging in. Opening reports Busy until the refusal is lifted,
    // then succeeds.
    ASSERT_TRUE(port->SetRefuseOpen(true));
    ASSERT_TRUE(port->Plug());
    EXPECT_EQ(bus.Open("w.hid").error, HidOpenError::Busy);
    port->SetRefuseOpen(false);
    EXPECT_TRUE(bus.Open("w.hid").handle);
}

TEST(InProcessBus, SecondPortAtAPluggedPathStaysOut)
{
    InProcessBus bus;
    auto first = bus.AddPort("w.hid", kWatch);
    // Two ports may be added at one path, but only one can be plugged in. The second plugs in only
    // after the first is unplugged, and the attributes follow whichever port is plugged in.
    auto second = bus.AddPort("w.hid", kKeyboard);
    ASSERT_TRUE(first->Plug());
    EXPECT_FALSE(second->Plug()) << "the plugged watch would be cut off";
    EXPECT_EQ(bus.ReadAttributes("w.hid")->productId, kWatch.productId);
    first->Unplug();
    EXPECT_TRUE(second->Plug());
    EXPECT_EQ(bus.ReadAttributes("w.hid")->productId, kKeyboard.productId);
}

TEST(InProcessBus, OutputReportsReachTheHandlerWholeOnThePortsThread)
{
    InProcessBus bus;
    auto port = bus.AddPort("w.hid", kWatch);
    Received received;
    port->SetHandler(received.Handler());
    ASSERT_TRUE(port->Plug());
    auto handle = bus.Open("w.hid").handle;
    ASSERT_TRUE(handle);

    const std::vector<uint8_t> first = Report(kReportSize, 3);
    const std::vector<uint8_t> second = Report(kReportSize, 9);
    ASSERT_EQ(handle->Write(first, kLong), HidWriteStatus::Written);
    ASSERT_EQ(handle->Write(second, kLong), HidWriteStatus::Written);
    // Write can return before the handler runs, so the test waits for both reports before
    // comparing their order and content.
    ASSERT_TRUE(received.WaitFor(2));
    EXPECT_EQ(received.items(), (std::vector<std::vector<uint8_t>>{first, second}));
    // The handler must run on a thread other than the writer's.
    for (const std::thread::id thread : received.threads())
        EXPECT_NE(thread, std::this_thread::get_id()) << "a slow watch would hold the writer";
}

// Each case gives the report length sent, the buffer length offered and the number of bytes
// expected to be copied.
struct InputCase {
    const char* name;
    size_t sent;
    size_t buffer;
    size_t copied; // the bytes that reach the buffer; the count is always `sent`
};

class InputReport : public testing::TestWithParam<InputCase> {};

// copied is the smaller of sent and buffer. In LongerThanTheBuffer the read reports kReportSize +
// 40 bytes but copies only kReportSize of them.
INSTANTIATE_TEST_SUITE_P(Lengths, InputReport,
                         testing::Values(InputCase{"Whole", kReportSize, kReportSize, kReportSize},
                                         InputCase{"ShortStaysShort", kReportSize - 1, kReportSize, kReportSize - 1},
                                         InputCase{"OneByte", 1, kReportSize, 1},
                                         InputCase{"LongerThanTheBuffer", kReportSize + 40, kReportSize, kReportSize}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(InputReport, IsReadWithItsOwnLength)
{
    const InputCase& row = GetParam();
    InProcessBus bus;
    auto port = bus.AddPort("w.hid", kWatch);
    ASSERT_TRUE(port->Plug());
    // A send is refused while no handle holds the port open.
    EXPECT_FALSE(port->Send(Report(row.sent, 1))) << "nobody holds the interface";
    auto handle = bus.Open("w.hid").handle;
    ASSERT_TRUE(handle);

    const std::vector<uint8_t> sent = Report(row.sent, 5);
    ASSERT_TRUE(port->Send(sent));
    // The buffer has 8 spare bytes past the span given to Read, and every byte starts as 0xEE. Any
    // 0xEE changed after copied would show padding or an overrun.
    std::vector<uint8_t> buffer(row.buffer + 8, 0xEE);
    const HidReadResult result = handle->Read(std::span<uint8_t>(buffer.data(), row.buffer), kLong);
    ASSERT_EQ(result.status, HidReadStatus::Delivered);
    EXPECT_EQ(result.count, row.sent);
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(row.copied), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(row.copied), buffer.end(),
                            [](uint8_t b) { return b == 0xEE; }))
        << "never padded, never past the buffer";
}

TEST(InProcessBus, DropPendingForgetsOnlyWhatArrivedBefore)
{
    InProcessBus bus;
    auto port = bus.AddPort("w.hid", kWatch);
    ASSERT_TRUE(port->Plug());
    auto handle = bus.Open("w.hid").handle;
    ASSERT_TRUE(port->Send(Report(kReportSize, 1)));
    ASSERT_TRUE(port->Send(Report(kReportSize, 2)));
    // Both reports sent before DropPending are dropped, so a short read times out. A report sent
    // afterwards is still delivered whole.
    handle->DropPending();
    std::array<uint8_t, kReportSize> buffer{};
    EXPECT_EQ(handle->Read(buffer, kShort).status, HidReadStatus::TimedOut);

    const std::vector<uint8_t> later = Report(kReportSize, 3);
    ASSERT_TRUE(port->Send(later));
    ASSERT_EQ(handle->Read(buffer, kLong).status, HidReadStatus::Delivered);
    EXPECT_TRUE(std::equal(later.begin(), later.end(), buffer.begin()));
}

TEST(InProcessBus, CloseFromAnotherThreadEndsAWaitingReadAndWrite)
{
    // A watch stuck on its first report: what the host writes next piles up.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    InProcessBus bus;
    auto port = bus.AddPort("w.hid", kWatch);
    // The handler blocks until release. This stalls the port on its first report, so later writes
    // queue up.
    port->SetHandler([&](std::span<const uint8_t>) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    ASSERT_TRUE(port->Plug());
    auto handle = bus.Open("w.hid").handle;

    const std::vector<uint8_t> report = Report(kReportSize, 1);
    HidWriteStatus status = HidWriteStatus::Written;
    // Writes go on until one times out on the full queue; the cap of 1000 ends the loop if the
    // queue never fills.
    for (int i = 0; i < 1000 && status == HidWriteStatus::Written; ++i)
        status = handle->Write(report, kShort);
    EXPECT_EQ(status, HidWriteStatus::TimedOut) << "a full bus never takes a report";

    std::atomic<HidWriteStatus> written{HidWriteStatus::Written};
    std::atomic<HidReadStatus> read{HidReadStatus::Delivered};
    // Both threads wait with the long timeout. Close must end each of them with Failed rather than
    // leave it waiting.
    std::thread writer([&] { written = handle->Write(report, kLong); });
    std::thread reader([&] {
        std::array<uint8_t, kReportSize> buffer{};
        read = handle->Read(buffer, kLong).status;
    });
    // Gives both threads time to start waiting before Close.
    std::this_thread::sleep_for(kShort);
    handle->Close();
    writer.join();
    reader.join();
    EXPECT_EQ(written, HidWriteStatus::Failed);
    EXPECT_EQ(read, HidReadStatus::Failed);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    port->Unplug();
}

TEST(InProcessBus, UnplugFailsTheOpenAndIsReportedOnceOnTheBusThread)
{
    Removals removals;
    InProcessBus bus;
    bus.SetRemovalCallback(removals.Callback());
    auto port = bus.AddPort("bus/w.hid", kWatch);
    ASSERT_TRUE(port->Plug());
    auto handle = bus.Open("bus/w.hid").handle;
    ASSERT_TRUE(handle);
    const std::vector<uint8_t> last = Report(kReportSize, 4);
    ASSERT_TRUE(port->Send(last));

    port->Unplug();
    EXPECT_FALSE(port->plugged());
    EXPECT_TRUE(bus.Enumerate().empty());
    std::array<uint8_t, kReportSize> buffer{};
    // The report queued before Unplug is still delivered; after it, reads, writes and sends all
    // fail.
    const HidReadResult before = handle->Read(buffer, kLong);
    EXPECT_EQ(before.status, HidReadStatus::Delivered) << "what arrived before the removal is still read";
    EXPECT_EQ(before.count, kReportSize);
    EXPECT_EQ(handle->Read(buffer, kLong).status, HidReadStatus::Failed);
    EXPECT_EQ(handle->Write(last, kLong), HidWriteStatus::Failed);
    EXPECT_FALSE(port->Send(last));

    ASSERT_TRUE(removals.WaitFor(1));
    // Gives a duplicate removal notice time to arrive before the list is checked.
    std::this_thread::sleep_for(100ms); // a second notice would come now
    EXPECT_EQ(removals.items(), std::vector<std::string>{"bus/w.hid"});
    // Removal notices arrive on a thread other than the one that unplugged.
    EXPECT_NE(removals.threads().front(), std::this_thread::get_id());

    // Closing after the removal adds nothing; plugged in again, the watch opens and goes again.
    handle->Close();
    // Unplugging a port that is already unplugged adds no notice either.
    port->Unplug();
    ASSERT_TRUE(port->Plug());
    EXPECT_TRUE(bus.Open("bus/w.hid").handle);
    auto keyboard = bus.AddPort("bus/k.hid", kKeyboard);
    ASSERT_TRUE(keyboard->Plug());
    keyboard->Unplug(); // never opened: its removal is reported all the same
    port->Unplug();
    // The expected notices are the first watch removal, then the keyboard, then the watch again,
    // in that order.
    ASSERT_TRUE(removals.WaitFor(3));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(removals.items(), (std::vector<std::string>{"bus/w.hid", "bus/k.hid", "bus/w.hid"}));
}

TEST(InProcessBus, ReplacedCallbackIsNoLongerRunning)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, release = false;
    InProcessBus bus;
    // The callback signals that it has started, then blocks until release.
    bus.SetRemovalCallback([&](const std::string&) {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    auto port = bus.AddPort("w.hid", kWatch);
    ASSERT_TRUE(port->Plug());
    port->Unplug();
    {
        std::unique_lock lock(mutex);
        // Waits until the callback is running, so that the replacement below meets it mid-call.
        ASSERT_TRUE(changed.wait_for(lock, kLong, [&] { return entered; }));
    }

    std::atomic<bool> replaced{false};
    std::thread replacing([&] {
        // SetRemovalCallback must not return while the old callback is still running.
        bus.SetRemovalCallback({});
        replaced = true;
    });
    // Gives the replacement 50 ms in which it would have returned, had it not waited.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(replaced) << "the old callback is still under way";
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    replacing.join();
    EXPECT_TRUE(replaced);
}

TEST(InProcessBus, PortAndBusMayGoInEitherOrder)
{
    Removals removals;
    auto bus = std::make_unique<InProcessBus>();
    bus->SetRemovalCallback(removals.Callback());
    auto port = bus->AddPort("w.hid", kWatch);
    auto other = bus->AddPort("o.hid", kWatch);
    ASSERT_TRUE(port->Plug());
    ASSERT_TRUE(other->Plug());
    auto handle = bus->Open("w.hid").handle;

    // The port goes while the host still holds it open.
    port.reset();
    std::array<uint8_t, kReportSize> buffer{};
    EXPECT_EQ(handle->Read(buffer, kLong).status, HidReadStatus::Failed);
    EXPECT_EQ(handle->Write(Report(kReportSize, 1), kLong), HidWriteStatus::Failed);
    ASSERT_TRUE(removals.WaitFor(1));
    EXPECT_EQ(bus->Enumerate(), std::vector<std::string>{"o.hid"});

    // The bus goes before its other port and the handle.
    bus.reset();
    other->Unplug();
    EXPECT_FALSE(other->Plug()) << "no bus to be seen on";
    handle->Close();
    EXPECT_EQ(removals.items(), std::vector<std::string>{"w.hid"});
}
