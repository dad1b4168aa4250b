// The course update end to end: a simulated watch on a bus receives the image.

#include "CourseMaker.h"
#include "CourseTestSupport.h"
#include "CourseWriter.h"
#include "DeviceLink.h"
#include "DeviceModel.h"
#include "RecordingHost.h"
#include "TempDir.h"
#include "TestBus.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace teedesk;
using namespace teedesk::test;

namespace {

// Each instance runs the whole transfer once, with GetParam supplying the model index.
class CourseOverBus : public testing::TestWithParam<uint16_t> {};

// The name generator prints each model index in decimal, so every case is labelled by its model.
INSTANTIATE_TEST_SUITE_P(Models, CourseOverBus, testing::Values(kModelPin, kModelBandA),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace

TEST_P(CourseOverBus, WatchReceivesTheStampedImage)
{
    const uint16_t model = GetParam();
    sim::WatchOptions options;
    options.modelIndex = model;
    TestBus bus;
    // The watch is plugged onto the bus under its model's default socket name. The link needs both
    // Discover and Identify to succeed before any write.
    const auto watch = bus.Watch(sim::DefaultSocketName(model), options);
    ASSERT_TRUE(watch->Plug());
    const auto backend = bus.Backend();
    DeviceLink link(*backend);
    ASSERT_TRUE(link.Discover());
    ASSERT_TRUE(link.Identify());

    TempDir folder;
    // The version passed to OneCourse depends on the model: 4 for kModelBandA and 2 for the other.
    // The two added courses differ from the first in id, area and slot code.
    tools::CourseFileDescription description = OneCourse(model == kModelBandA ? 4 : 2);
    description.courses.push_back(Course(102, 13, 0xB2));
    description.courses.push_back(Course(4701, 47, 0xDC));
    const std::vector<uint8_t> file = tools::MakeCourseFile(description);
    const std::string path = folder.File("course.dat");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    // PrepareCourseImage on the same file gives the bytes the watch should end up holding,
    // independently of the transfer.
    CourseImage expected;
    ASSERT_EQ(PrepareCourseImage(path, model, expected), CoursePrepareStatus::Ready);
    RecordingHost host;
    const TransferResult result = WriteCourseImage(link, path, host);
    ASSERT_TRUE(result.completed) << result.reason;
    // The watch's received course must match the prepared image byte for byte.
    EXPECT_EQ(watch->ReceivedCourse(), std::vector<uint8_t>(expected.data(), expected.data() + expected.size()));
    link.Close();
}
