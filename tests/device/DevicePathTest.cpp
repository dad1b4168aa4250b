/*
 * Checks DevicePath against how each system compares and resolves paths. On Windows, Same ignores
 * case and treats both slashes alike; on Linux it compares exactly. Absolute resolves relative
 * paths against the current folder and returns UTF-8.
 */
#include "DevicePath.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace teedesk;

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// u8string yields UTF-8 on every platform. Its char8_t units are copied into a std::string so they
// can be compared with DevicePath's output.
std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return {utf8.begin(), utf8.end()};
}

constexpr const char* kHidPath =
    R"(\\?\hid#vid_10c4&pid_8adb#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";

TEST(DevicePath, SameAsTheSystemComparesItsPaths)
{
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        bool sameOnLinux;
        bool sameOnWindows;
    };
    const Case cases[] = {
        {"identical", "/dev/hidraw3", "/dev/hidraw3", true, true},
        {"another node", "/dev/hidraw3", "/dev/hidraw30", false, false},
        {"a device path in capitals",
         R"(\\?\HID#VID_10C4&PID_8ADB#7&1A2B3C4D&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030})", kHidPath, false,
         true},
        {"another device path",
         R"(\\?\hid#vid_10c4&pid_8adb#7&1a2b3c4d&0&0001#{4d1e55b2-f16f-11cf-88cb-001111000030})", kHidPath, false,
         false},
        {"either slash", "C:/bus/second.hid", R"(C:\bus\second.hid)", false, true},
        {"a Japanese folder in other case", "C:\\ラウンド\\Second.hid", "c:\\ラウンド\\second.HID", false, true},
        {"a prefix", "/dev/hidraw3", "/dev/hidraw", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses the expectation for the platform it runs on and is checked in both
        // argument orders, so Same must be symmetric.
        const bool expected = kWindows ? c.sameOnWindows : c.sameOnLinux;
        EXPECT_EQ(DevicePath::Same(c.a, c.b), expected);
        EXPECT_EQ(DevicePath::Same(c.b, c.a), expected);
    }
}

TEST(DevicePath, ARelativePathIsTakenFromTheCurrentFolderInUtf8)
{
    const std::filesystem::path here = std::filesystem::current_path();
    // An empty path stays empty rather than becoming the current folder.
    EXPECT_EQ(DevicePath::Absolute(""), "");
    // The "." and ".." segments are dropped; for example, "ラウンド/../ラウンド/東.hid" becomes
    // here/ラウンド/東.hid.
    EXPECT_EQ(DevicePath::Absolute("bus2/./second.hid"), Utf8(here / "bus2" / "second.hid"));
    EXPECT_EQ(DevicePath::Absolute("ラウンド/../ラウンド/東.hid"), Utf8(here / u8"ラウンド" / u8"東.hid"));
}

#ifdef _WIN32
// No folder holds these: made absolute, they would be rewritten.
TEST(DevicePath, AWindowsDevicePathStaysAsGiven)
{
    EXPECT_EQ(DevicePath::Absolute(kHidPath), kHidPath);
    EXPECT_EQ(DevicePath::Absolute(R"(\\.\hid#vid_10c4&pid_8adb)"), R"(\\.\hid#vid_10c4&pid_8adb)");
}
#endif

} // namespace
