// The hidapi backend's Windows side over a fake of hidapi: removal notices sent to its window
// as Windows sends them, for interfaces hidapi listed.
#include "FakeHidapiWindows.h"
#include "HidNoticeSender.h"
#include "HidapiBackend.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <windows.h>

using namespace teedesk;
using namespace std::chrono_literals;
using teedesk::test::HidNoticeSender;
namespace fake = teedesk::test::fakewinhid;

namespace {

constexpr HidAttributes kBandA{0x10C4, 0x8ADB, 1};
constexpr std::chrono::milliseconds kLimit{300};
const std::string kWatch = R"(\\?\hid#vid_10c4&pid_8adb#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
const std::wstring kWatchInCapitals =
    LR"(\\?\HID#VID_10C4&PID_8ADB#7&1A2B3C4D&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030})";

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

class Removals {
public:
    HidBackend::RemovalCallback Callback()
    {
        return [this](const std::string& path) {
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
        };
    }
    std::vector<std::string> paths()
    {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

class HidapiBackendWindows : public testing::Test {
protected:
    void SetUp() override { fake::Reset({{kWatch, kBandA}}); }
    ~HidapiBackendWindows() override
    {
        // Closed handles finish on their own threads; they must be done before the next test.
        EXPECT_TRUE(WaitFor([] { return fake::closes() == fake::opens(); }));
    }
};

TEST_F(HidapiBackendWindows, ARemovalNoticeReachesTheCallbackOnlyForAnInterfaceHidapiListed)
{
    struct Case {
        const char* name;
        std::function<bool()> send;
        std::vector<std::string> expected;
    };
    const std::wstring watch(kWatch.begin(), kWatch.end());
    std::wstring other = watch;
    other.replace(other.find(L"0000#"), 4, L"0001");
    const Case cases[] = {
        {"as hidapi spells it", [&] { return HidNoticeSender::SendRemoval(watch); }, {kWatch}},
        {"in capitals, reported as hidapi spells it", [&] { return HidNoticeSender::SendRemoval(kWatchInCapitals); },
         {kWatch}},
        {"another interface", [&] { return HidNoticeSender::SendRemoval(other); }, {}},
        // The notice's own size ends the name, whatever lies after it.
        {"a name cut short by the notice's size",
         [&] { return HidNoticeSender::SendCutRemoval(watch, watch.size() - 1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HidapiBackend backend;
        Removals removals;
        backend.SetRemovalCallback(removals.Callback());
        backend.Enumerate();
        ASSERT_TRUE(c.send());
        EXPECT_EQ(removals.paths(), c.expected); // the window has handled the notice when it returns
    }
}

struct OrderCase {
    const char* name;
    bool noticeFirst;
};

class OpenInterfaceRemoval : public HidapiBackendWindows, public testing::WithParamInterface<OrderCase> {};

TEST_P(OpenInterfaceRemoval, IsReportedOnce)
{
    Removals removals;
    {
        HidapiBackend backend;
        backend.SetRemovalCallback(removals.Callback());
        backend.Enumerate();
        const HidOpenResult opened = backend.Open(kWatch);
        ASSERT_NE(opened.handle, nullptr);
        if (GetParam().noticeFirst) {
            ASSERT_TRUE(HidNoticeSender::SendRemoval(kWatchInCapitals));
        }
        fake::Unplug(kWatch);
        std::array<uint8_t, 300> buffer{};
        EXPECT_EQ(opened.handle->Read(buffer, kLimit).status, HidReadStatus::Failed);
        EXPECT_TRUE(WaitFor([&] { return !removals.paths().empty(); }));
        if (!GetParam().noticeFirst) {
            ASSERT_TRUE(HidNoticeSender::SendRemoval(kWatchInCapitals));
        }
        opened.handle->Close();
        // The handle's end is told before its thread closes the device; the backend's end
        // delivers what is still waiting.
        ASSERT_TRUE(WaitFor([] { return fake::closes() == fake::opens(); }));
    }
    EXPECT_EQ(removals.paths(), std::vector<std::string>{kWatch});
}

INSTANTIATE_TEST_SUITE_P(Orders, OpenInterfaceRemoval,
                         testing::Values(OrderCase{"NoticeThenFailedRead", true},
                                         OrderCase{"FailedReadThenNotice", false}),
                         [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST_F(HidapiBackendWindows, ANoticeAfterTheCallbackWasClearedCallsNothing)
{
    HidapiBackend backend;
    Removals removals;
    backend.SetRemovalCallback(removals.Callback());
    backend.Enumerate();
    backend.SetRemovalCallback({});
    ASSERT_TRUE(HidNoticeSender::SendRemoval(kWatchInCapitals));
    EXPECT_TRUE(removals.paths().empty());
}

// hidapi keeps only a message of why; the backend asks Windows again. Files stand in for the
// interfaces: Windows answers their opens with the same errors.
TEST_F(HidapiBackendWindows, WhyAnOpenFailedIsWindowsOwnReason)
{
    // A read-only file does not stand in for access denied: Wine run as root opens it anyway.
    struct Case {
        const char* name;
        bool exists;
        bool held; // by another program, for itself alone
        HidOpenError expected;
    };
    const Case cases[] = {
        {"held by another program", true, true, HidOpenError::Busy},
        {"free, yet hidapi failed", true, false, HidOpenError::Failed},
        {"nothing there", false, false, HidOpenError::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::filesystem::path file = std::filesystem::path(dir.File("interface.hid"));
        if (c.exists)
            std::ofstream(file) << "x";
        const std::u8string utf8 = file.u8string();
        const std::string path(utf8.begin(), utf8.end());
        fake::Reset({{path, kBandA, true}});
        HANDLE other = INVALID_HANDLE_VALUE;
        if (c.held) {
            other = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(other, INVALID_HANDLE_VALUE);
        }
        HidapiBackend backend;
        backend.Enumerate();
        const HidOpenResult result = backend.Open(path);
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        EXPECT_EQ(result.handle, nullptr);
        EXPECT_EQ(result.error, c.expected);
    }
}

} // namespace
