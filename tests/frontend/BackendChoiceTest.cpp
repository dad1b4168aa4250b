// The backend the options choose: --simulate starts a watch on the bus this system has, and
// --hid-dir is a bus folder where the system has Unix sockets.

#include "BackendChoice.h"
#include "DeviceLink.h"
#include "DeviceModel.h"
#include "PermissionHint.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace teedesk;
using namespace std::chrono_literals;

namespace {

class SimulatedChoice : public testing::TestWithParam<uint16_t> {};

INSTANTIATE_TEST_SUITE_P(Models, SimulatedChoice, testing::Values(kModelPin, kModelBandF, kModelBandA),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace

TEST_P(SimulatedChoice, IsOneWatchOfTheModelWithThreeRounds)
{
    BackendChoice choice;
    choice.simulatedModel = GetParam();
    std::string problem;
    std::optional<BackendStack> chosen = ChooseBackend(choice, problem);
    ASSERT_TRUE(chosen) << problem;
    auto stack = std::make_unique<BackendStack>(std::move(*chosen));
    chosen.reset();
    ASSERT_EQ(stack->backend->Enumerate().size(), 1u);
    {
        DeviceLink link(stack->top(), 300ms);
        ASSERT_TRUE(link.Discover());
        EXPECT_EQ(link.model().modelIndex, GetParam());
        EXPECT_TRUE(link.Identify());
        EXPECT_EQ(link.OpeningExchange(Command::SessionCount, 0, 0), 3u);
        // A device filter naming the watch's path finds it again.
        const std::string path = link.devicePath();
        link.Close();
        link.SetDeviceFilter(path);
        EXPECT_TRUE(link.Discover()) << path;
        link.Close();
    }
    stack.reset(); // the backend before the watch under it: nothing may be left running
}

TEST(BusFolderChoice, IsTheSocketBusWhereThereIsOne)
{
    test::TempDir folder;
    BackendChoice choice;
    choice.hidDirectory = folder.path();
    std::string problem;
    const bool chosen = ChooseBackend(choice, problem).has_value();
#ifdef _WIN32
    EXPECT_FALSE(chosen);
    EXPECT_NE(problem.find("--hid-dir " + folder.path()), std::string::npos) << problem;
    EXPECT_NE(problem.find("Linux only"), std::string::npos) << problem;
    EXPECT_NE(problem.find("--simulate"), std::string::npos) << problem;
#else
    EXPECT_TRUE(chosen) << problem;
#endif
}

TEST(PermissionHint, NamesTheRuleWhereTheSystemHasOne)
{
    const std::string hint = PermissionHint("/dev/hidraw3");
#ifdef _WIN32
    EXPECT_EQ(hint, "");
#else
    EXPECT_NE(hint.find("/dev/hidraw3"), std::string::npos);
    EXPECT_NE(hint.find("70-teedesk.rules"), std::string::npos);
#endif
}
