// The hidapi backend on Windows with hidapi's own Windows library, under Wine: no HID device is
// there, so what can be shown is that the system's side starts, answers and stops.
#include "DeviceModel.h"
#include "HidNoticeSender.h"
#include "HidapiBackend.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace teedesk;
using teedesk::test::HidNoticeSender;

namespace {

// Three rounds of building and destroying a backend: the notice window must exist while each
// backend lives and be gone once it is destroyed, so a window that outlives its backend, or one
// that cannot be made again, fails a later check.
TEST(HidapiUnderWine, TheNoticesStartAndStopWithEachBackend)
{
    for (int round = 0; round < 3; ++round) {
        {
            HidapiBackend backend;
            EXPECT_TRUE(HidNoticeSender::WindowExists());
            EXPECT_EQ(backend.noticeProblem(), "");
        }
        EXPECT_FALSE(HidNoticeSender::WindowExists());
    }
}

TEST(HidapiUnderWine, EnumerationFindsNoWatch)
{
    HidapiBackend backend;
    // With no HID device present the loop may run zero times; any interface hidapi does list must
    // still give its attributes and match no known model.
    for (const std::string& path : backend.Enumerate()) {
        const auto attributes = backend.ReadAttributes(path);
        ASSERT_TRUE(attributes) << path;
        EXPECT_FALSE(MatchKnownModel(attributes->vendorId, attributes->productId, attributes->releaseNumber)) << path;
    }
}

TEST(HidapiUnderWine, AnInterfaceThatIsNotThereFailsToOpen)
{
    HidapiBackend backend;
    const HidOpenResult result =
        backend.Open(R"(\\?\hid#vid_10c4&pid_8adb#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})");
    EXPECT_EQ(result.handle, nullptr);
    EXPECT_EQ(result.error, HidOpenError::Failed);
}

TEST(HidapiUnderWine, ARemovalOfAnInterfaceHidapiNeverGaveIsIgnored)
{
    HidapiBackend backend;
    std::atomic<int> calls{0};
    backend.SetRemovalCallback([&](const std::string&) { ++calls; });
    backend.Enumerate();
    // Enumerate listed no such interface, so the notice must not reach the callback; the count is
    // read only after SendRemoval returns.
    ASSERT_TRUE(HidNoticeSender::SendRemoval(
        LR"(\\?\HID#VID_10C4&PID_8ADB#7&1A2B3C4D&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})"));
    EXPECT_EQ(calls, 0);
}

} // namespace
