/*
 * Runs HidapiBackend, and a DeviceLink on top of it, against the fake hidapi and libudev, with
 * each hidraw node made as a plain file under a temporary directory. Node writes that file and a
 * class/<name>/device/report_descriptor for it, and MakeBackend points the backend at the class
 * directory. Watch declares a fake device for the same path whose responder answers through
 * MakeReply unless the fixture's silent flag is set. MakeBackend also records every removal the
 * backend reports, and Fence uses a udev event for a node nobody opened to know that earlier
 * notices have been handled. The destructor does not return until every opened handle has been
 * closed.
 */
#include "DeviceLink.h"
#include "FakeHidBackend.h"
#include "FakeHidapi.h"
#include "HidapiBackend.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace teedesk;
using namespace std::chrono_literals;
namespace fake = teedesk::test::fakehidapi;

namespace {

constexpr HidAttributes kBandA{0x10C4, 0x8ADB, 1};
constexpr HidAttributes kMouse{0x046D, 0xC077, 1};
// Exchange limit for every DeviceLink in these tests.
constexpr std::chrono::milliseconds kLimit{300};

// The watch's protocol interface: vendor page, one 268-byte report each way, no report id.
const std::vector<uint8_t> kProtocolDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                                                  0x26, 0xFF, 0x00, 0x75, 0x08, 0x96, 0x0C, 0x01, 0x09,
                                                  0x01, 0x81, 0x02, 0x96, 0x0C, 0x01, 0x09, 0x01, 0x91,
                                                  0x02, 0xC0};
// A boot keyboard's: generic desktop page, 8 bytes in, 1 byte out.
const std::vector<uint8_t> kKeyboardDescriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x75,
                                                  0x01, 0x95, 0x08, 0x81, 0x02, 0x75, 0x08, 0x95, 0x07,
                                                  0x81, 0x01, 0x75, 0x01, 0x95, 0x08, 0x91, 0x02, 0xC0};

// Polls the condition every 2 ms and returns false only if the limit passes while it is still
// false.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Does nothing, so SIGUSR1 only interrupts a blocking call instead of ending the process, as its
// default action would.
void NoSignalAction(int) {}

class HidapiBackendTest : public testing::Test {
protected:
    ~HidapiBackendTest() override
    {
        // Writers still held in the fake are released first, or an I/O thread blocked in hid_write
        // would never get to close its handle.
        fake::HoldWrites(false);
        // Closed handles finish on their own threads; they must be done before the next test.
        EXPECT_TRUE(WaitFor([] { return fake::closes() == fake::opens(); }));
    }

    // A hidraw-like node: a plain file that can be opened, locked and removed.
    std::string Node(const std::string& name, const std::vector<uint8_t>& descriptor = kProtocolDescriptor)
    {
        std::ofstream(dir.File(name)) << "";
        // The descriptor goes under class/<name>/device, in the directory that MakeBackend hands
        // to the backend.
        std::filesystem::create_directories(dir.File("class/" + name + "/device"));
        std::ofstream(dir.File("class/" + name + "/device/report_descriptor"), std::ios::binary)
            .write(reinterpret_cast<const char*>(descriptor.data()), static_cast<std::streamsize>(descriptor.size()));
        return dir.File(name);
    }

    fake::Device Watch(const std::string& path, HidAttributes attributes = kBandA)
    {
        fake::Device device;
        device.path = path;
        device.attributes = attributes;
        // The flag is read on every write, so a test can silence a watch after it has been opened.
        device.responder = [this](std::span<const uint8_t> request) {
            if (silent)
                return std::vector<std::vector<uint8_t>>{};
            return std::vector<std::vector<uint8_t>>{test::MakeReply(request)};
        };
        return device;
    }

    std::unique_ptr<HidapiBackend> MakeBackend()
    {
        auto backend = std::make_unique<HidapiBackend>(dir.File("class"));
        backend->SetRemovalCallback([this](const std::string& path) {
            std::lock_guard lock(mutex);
            removals.push_back(path);
            changed.notify_all();
        });
        return backend;
    }

    std::vector<std::string> Removals()
    {
        std::lock_guard lock(mutex);
        return removals;
    }

    // A udev removal of a node nobody opened comes through in order: once it is seen, every
    // notice before it has been handled.
    void Fence()
    {
        const size_t before = Removals().size();
        fake::UdevEvent("remove", "/dev/fence");
        // The fence counts only when it is the newest entry, and it is removed afterwards so that
        // Removals holds real notices only.
        ASSERT_TRUE(WaitFor([&] { return Removals().size() > before && Removals().back() == "/dev/fence"; }));
        std::lock_guard lock(mutex);
        removals.pop_back();
    }

    test::TempDir dir;
    std::atomic<bool> silent{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> removals;
};

// A whole report carrying the command, stamped with the command alone.
std::vector<uint8_t> Request(uint8_t command)
{
    CommandPacket packet{};
    StampPacket(packet, command);
    std::vector<uint8_t> report(kReportSize);
    PacketToReport(packet, report.data());
    return report;
}

} // namespace

TEST_F(HidapiBackendTest, EachPathOnceAndTheProtocolInterfaceBeforeTheWatchsOthers)
{
    // The keyboard node carries the watch's ids but a keyboard's descriptor and is listed three
    // times; the mouse node has another vendor's ids and is listed twice.
    const std::string keyboard = Node("hidraw0", kKeyboardDescriptor);
    const std::string protocol = Node("hidraw1");
    const std::string mouse = Node("hidraw2", kKeyboardDescriptor);
    fake::Device first = Watch(keyboard);
    first.collections = 3;
    fake::Device other = Watch(mouse, kMouse);
    other.collections = 2;
    fake::Reset({first, Watch(protocol), other});
    auto backend = MakeBackend();

    // Each path comes once, with the protocol node first and the watch's keyboard node last,
    // behind the mouse, although the fake lists it first.
    EXPECT_EQ(backend->Enumerate(), (std::vector<std::string>{protocol, mouse, keyboard}));
    DeviceLink link(*backend, kLimit);
    ASSERT_TRUE(link.Discover());
    EXPECT_EQ(link.devicePath(), protocol);
    EXPECT_TRUE(link.Identify());
    link.Close();
}

TEST_F(HidapiBackendTest, AWatchHeldByAnotherProgramIsSkippedAsBusy)
{
    const std::string first = Node("hidraw0");
    const std::string second = Node("hidraw1");
    fake::Reset({Watch(first), Watch(second)});
    // A second backend in the same process plays the other program holding the first node.
    auto holder = MakeBackend(); // the other program
    auto other = MakeBackend();

    DeviceLink holding(*holder, kLimit);
    holding.SetDeviceFilter(first);
    ASSERT_TRUE(holding.Discover());

    DeviceLink link(*other, kLimit);
    ASSERT_TRUE(link.Discover());
    EXPECT_EQ(link.devicePath(), second) << "the held watch is skipped";
    link.Close();
    link.SetDeviceFilter(first);
    // Filtered to the held node, discovery fails, and the link keeps both the Busy reason and the
    // path it failed on.
    EXPECT_FALSE(link.Discover());
    EXPECT_EQ(link.lastOpenError(), HidOpenError::Busy);
    EXPECT_EQ(link.lastOpenFailurePath(), first);

    // Let go, the node is free once the holder's I/O is done with it.
    holding.Close();
    // Two closes: the link's handle on the second node and the holder's handle on the first.
    ASSERT_TRUE(WaitFor([] { return fake::closes() == 2; }));
    EXPECT_TRUE(link.Discover());
    link.Close();
}

TEST_F(HidapiBackendTest, TheOpenFailureIsReadFromTheNodeNotFromErrno)
{
    struct Case {
        const char* name;
        std::function<std::string()> node;
        bool hidapiFails;
        HidOpenError expected;
    };
    // The fake leaves errno at EACCES in every case, yet each case expects Failed: a missing node,
    // a node hidapi fails to open, and a folder the fake would open.
    const std::vector<Case> cases = {
        {"node gone, errno says no access", [&] { return dir.File("gone"); }, true, HidOpenError::Failed},
        {"node there, hidapi fails with errno EACCES", [&] { return Node("present"); }, true, HidOpenError::Failed},
        {"a folder in the node's place", [&] {
             std::filesystem::create_directory(dir.File("folder"));
             return dir.File("folder");
         }, false, HidOpenError::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Device device = Watch(c.node());
        device.openFails = c.hidapiFails;
        device.errnoAfterFailedOpen = EACCES;
        fake::Reset({device});
        auto backend = MakeBackend();
        // Opened through the backend directly, without a DeviceLink.
        const HidOpenResult opened = backend->Open(device.path);
        EXPECT_FALSE(opened.handle);
        EXPECT_EQ(opened.error, c.expected);
    }
}

TEST_F(HidapiBackendTest, ASignalDoesNotEndTheHandle)
{
    struct sigaction action{};
    action.sa_handler = NoSignalAction; // no SA_RESTART: an unblocked poll would fail with EINTR
    struct sigaction previous{};
    // The previous action is kept so it can be put back at the end of the test.
    sigaction(SIGUSR1, &action, &previous);

    const std::string node = Node("hidraw0");
    fake::Reset({Watch(node)});
    auto backend = MakeBackend();
    DeviceLink link(*backend, kLimit);
    ASSERT_TRUE(link.Discover());

    // A silent watch keeps Identify waiting in a read for the whole limit, long enough for the
    // signals to reach it.
    silent = true;
    std::thread exchange([&] { EXPECT_FALSE(link.Identify()); });
    ASSERT_TRUE(WaitFor([] { return fake::lastReader().has_value(); }));
    // Twenty signals 5 ms apart, about 100 ms in all, fall within the 300 ms limit.
    for (int i = 0; i < 20; ++i) {
        pthread_kill(*fake::lastReader(), SIGUSR1);
        std::this_thread::sleep_for(5ms);
    }
    exchange.join();

    silent = false;
    EXPECT_TRUE(link.Identify()) << "the handle survived the signals";
    // Fence makes sure no removal notice is still on its way before the test checks that there was
    // none.
    Fence();
    EXPECT_TRUE(Removals().empty());
    link.Close();
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST_F(HidapiBackendTest, CloseReturnsWhileTheKernelStillHoldsTheWrite)
{
    const std::string node = Node("hidraw0");
    fake::Reset({Watch(node)});
    auto backend = MakeBackend();
    HidOpenResult opened = backend->Open(node);
    ASSERT_TRUE(opened.handle);

    fake::HoldWrites(true);
    // With the kernel holding the write, a 20 ms limit ends in TimedOut while hid_write is still
    // blocked.
    EXPECT_EQ(opened.handle->Write(Request(Command::Version), 20ms), HidWriteStatus::TimedOut);
    ASSERT_TRUE(WaitFor([] { return fake::heldWrites() == 1; }));

    // Close and releasing the handle both return although the write is still held and hid_close
    // has not run.
    opened.handle->Close();
    opened.handle.reset();
    EXPECT_EQ(fake::heldWrites(), 1) << "Close waited for the write";
    EXPECT_EQ(fake::closes(), 0);

    fake::HoldWrites(false);
    EXPECT_TRUE(WaitFor([] { return fake::closes() == 1; })) << "the I/O thread finishes on its own";
}

TEST_F(HidapiBackendTest, StaleReportsGoWithTheNextWriteWithoutWaitingForAStuckOne)
{
    const std::string node = Node("hidraw0");
    fake::Reset({Watch(node)});
    auto backend = MakeBackend();
    DeviceLink link(*backend, kLimit);
    ASSERT_TRUE(link.Discover());

    // A write the kernel holds past the limit; released, its reply (argument 1) comes late.
    fake::HoldWrites(true);
    uint8_t block[kBlockSize]{};
    // The read with argument 1 runs out its limit while the write is held; its reply is queued
    // only once the write is released.
    EXPECT_FALSE(link.ReadBlock(Command::Version, 1, block));
    fake::HoldWrites(false);
    ASSERT_TRUE(WaitFor([] { return fake::heldWrites() == 0; }));

    // The next exchange does not take the late reply (argument 1) for its own (argument 2).
    EXPECT_TRUE(link.ReadBlock(Command::Version, 2, block));
    link.Close();
}

// One way for a watch's node to go away; IsReportedOnce runs each case.
struct RemovalCase {
    const char* name;
    bool udevWorks;
    bool fileRemoved;      // the node goes while nobody exchanges; else a read fails during an exchange
    bool udevReportsFirst; // udev's notice comes before the node's failure is seen
};

// Lets googletest print a case by its name in failure messages.
void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

class NodeRemoval : public HidapiBackendTest, public testing::WithParamInterface<RemovalCase> {};

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeRemoval,
    testing::Values(RemovalCase{"IdleNodeGoneWithUdev", true, true, false},
                    RemovalCase{"IdleNodeGoneWithoutUdev", false, true, false},
                    RemovalCase{"ReadFailsWithUdev", true, false, false},
                    RemovalCase{"ReadFailsWithoutUdev", false, false, false},
                    RemovalCase{"UdevFirstThenReadFails", true, false, true}),
    [](const auto& info) { return info.param.name; });

TEST_P(NodeRemoval, IsReportedOnce)
{
    const RemovalCase& c = GetParam();
    const std::string node = Node("hidraw0");
    fake::Reset({Watch(node)});
    // The monitor is made to fail before the backend exists, so the backend starts without udev
    // and reports a notice problem.
    if (!c.udevWorks)
        fake::FailMonitor();
    auto backend = MakeBackend();
    EXPECT_EQ(backend->noticeProblem().empty(), c.udevWorks);
    DeviceLink link(*backend, kLimit);
    ASSERT_TRUE(link.Discover());

    // udev's notice comes first, before the read that finds the node gone.
    if (c.udevReportsFirst)
        fake::UdevEvent("remove", node);
    if (c.fileRemoved) {
        std::filesystem::remove(node);
    } else {
        fake::Unplug(node);
        uint8_t block[kBlockSize];
        EXPECT_FALSE(link.ReadBlock(Command::Version, 0, block));
    }
    // Waits for the first removal, whichever source reported it.
    ASSERT_TRUE(WaitFor([&] { return !Removals().empty(); }));
    // When udev works, its notice arrives after the first report and must not add a second entry.
    if (c.udevWorks && !c.udevReportsFirst)
        fake::UdevEvent("remove", node); // udev's own notice, after the node's
    // Fence ensures that a duplicate from udev would already have been recorded before the list is
    // checked.
    if (c.udevWorks)
        Fence();
    EXPECT_EQ(Removals(), std::vector<std::string>{node});
    link.Close();
}
