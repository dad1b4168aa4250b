/*
 * Drives DeviceLink discovery and identity against a fake HID backend. It checks what happens when
 * a removal, a silent interface or a refused open interrupts them, and what ConnectionTrouble then
 * reports. OpeningBackend forwards each call to the fake backend. It also runs a hook between
 * opening an interface and returning it, which lets a removal land in the gap before the link
 * takes the handle.
 */
#include "ConnectionTrouble.h"
#include "ConnectionWatcher.h"
#include "DetectEvent.h"
#include "DeviceLink.h"
#include "DeviceSession.h"
#include "FakeHidBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>

using namespace teedesk;
using namespace std::chrono_literals;

namespace {

// The vendor id, product id and release number given to every fake interface here.
constexpr HidAttributes kBandA{0x10C4, 0x8ADB, 1};
constexpr std::chrono::milliseconds kLimit{100};

// A responder that never replies, so every exchange with it runs out at kLimit.
test::FakeHidHandle::Responder Silent()
{
    return [](std::span<const uint8_t>) { return std::vector<test::Report>{}; };
}

// Runs `between` after the backend opened an interface and before the link takes the handle.
class OpeningBackend final : public HidBackend {
public:
    explicit OpeningBackend(test::FakeHidBackend& inner) : inner_(inner) {}
    std::vector<std::string> Enumerate() override { return inner_.Enumerate(); }
    std::optional<HidAttributes> ReadAttributes(const std::string& path) override
    {
        return inner_.ReadAttributes(path);
    }
    HidOpenResult Open(const std::string& path) override
    {
        HidOpenResult opened = inner_.Open(path);
        // The hook runs after the open has succeeded, so a handle already exists when the removal
        // is handled.
        if (between)
            between(path);
        return opened;
    }
    void SetRemovalCallback(RemovalCallback callback) override { inner_.SetRemovalCallback(std::move(callback)); }

    std::function<void(const std::string&)> between;

private:
    test::FakeHidBackend& inner_;
};

} // namespace

TEST(DiscoveryFaults, IdentifyAfterACloseIsNotCountedAsAPin)
{
    test::FakeHidBackend backend;
    backend.Add({"/dev/hidraw1", kBandA, test::EchoResponder()});
    DeviceLink link(backend, kLimit);
    ASSERT_TRUE(link.Discover());
    // Closing the link between Discover and Identify must make Identify fail without writing
    // anything.
    link.Close(); // a removal handled between the watcher's Discover and its Identify
    EXPECT_FALSE(link.Identify());
    EXPECT_TRUE(backend.handle("/dev/hidraw1")->writes().empty());
}

TEST(DiscoveryFaults, ARemovalWhileTheInterfaceOpensLeavesNoHandleInstalled)
{
    test::FakeHidBackend fake;
    fake.Add({"/dev/hidraw1", kBandA, test::EchoResponder()});
    OpeningBackend backend(fake);
    DeviceLink link(backend, kLimit);
    DetectEvent event;
    std::atomic<int> connected{0};
    // The removal is for the very path being opened, and it arrives during Discover.
    backend.between = [&](const std::string& path) { HandleDeviceRemoval(link, path, event, connected); };

    EXPECT_FALSE(link.Discover());
    EXPECT_FALSE(link.isOpen());
    // The handle opened while the removal was handled ends up closed, not kept by the link.
    EXPECT_TRUE(fake.handle("/dev/hidraw1")->closed());

    backend.between = {};
    // With the hook cleared, the same interface is found again and identifies.
    EXPECT_TRUE(link.Discover()) << "found again, it opens as usual";
    EXPECT_TRUE(link.Identify());
}

TEST(DiscoveryFaults, AnInterfaceThatFailsItsIdentityLetsTheNextOneTry)
{
    test::FakeHidBackend backend;
    backend.Add({"/dev/hidraw0", kBandA, Silent()}); // the watch's other interface, say
    backend.Add({"/dev/hidraw1", kBandA, test::EchoResponder()});
    DeviceLink link(backend, kLimit);

    ASSERT_TRUE(link.Discover());
    // The silent /dev/hidraw0 is examined first. After its identity fails, the next Discover moves
    // on to /dev/hidraw1.
    EXPECT_EQ(link.devicePath(), "/dev/hidraw0");
    EXPECT_FALSE(link.Identify());
    EXPECT_EQ(ConnectionTrouble(link), "the watch at /dev/hidraw0 did not answer its identity check");

    ASSERT_TRUE(link.Discover());
    EXPECT_EQ(link.devicePath(), "/dev/hidraw1");
    EXPECT_TRUE(link.Identify());
    EXPECT_EQ(ConnectionTrouble(link), "");
}

TEST(DiscoveryFaults, TheOnlyInterfaceThatFailsItsIdentityStaysOpen)
{
    test::FakeHidBackend backend;
    backend.Add({"/dev/hidraw0", kBandA, Silent()});
    DeviceLink link(backend, kLimit);
    ASSERT_TRUE(link.Discover());
    EXPECT_FALSE(link.Identify());
    EXPECT_TRUE(link.isOpen());
    EXPECT_FALSE(link.Identify());
    // Identify is retried on the handle already open; an open count of 1 shows that nothing was
    // reopened.
    EXPECT_EQ(backend.openCount(), 1);
}

TEST(DiscoveryFaults, TheTroubleNamesThePathAndWhatIsWrong)
{
    // Spelt as the system spells a file's path, in UTF-8.
    const auto inHere = [](const char* file) {
        // The expected paths are built from the current folder in UTF-8, in the same form
        // DevicePath::Absolute produces.
        const std::u8string utf8 = (std::filesystem::current_path() / "bus2" / file).u8string();
        return std::string(utf8.begin(), utf8.end());
    };
    const std::string second = inHere("second.hid");
    struct Case {
        const char* name;
        HidOpenError refuse;
        std::string filter;
        std::string expected;
    };
    // A relative filter is reported in its absolute form. A filter that matches no interface is
    // reported as "no interface at" its absolute path.
    const std::vector<Case> cases = {
        {"nothing wrong", HidOpenError::None, "", ""},
        {"held", HidOpenError::Busy, "", "the watch at " + second + " is in use by another program"},
        {"no permission", HidOpenError::AccessDenied, "",
         "this user may not open the watch at " + second + " (permission denied)"},
        {"relative filter", HidOpenError::Busy, "bus2/./second.hid",
         "the watch at " + second + " is in use by another program"},
        {"nothing at the filter", HidOpenError::None, "bus2/third.hid", "no interface at " + inHere("third.hid")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeHidBackend backend;
        backend.Add({second, kBandA, test::EchoResponder(), c.refuse});
        DeviceLink link(backend, kLimit);
        link.SetDeviceFilter(c.filter);
        // Discover's result is ignored; only the trouble text is checked.
        link.Discover();
        EXPECT_EQ(ConnectionTrouble(link), c.expected);
    }
}
