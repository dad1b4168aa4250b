/*
 * Tests RoundViewerModel from a hand-built RoundFile and through Load. The first test checks the
 * session, distance and club row text for two marks, including the "-" shown where a value was not
 * recorded or cannot be measured. The second checks that Load gives no model for a file without
 * sessions or for a missing file.
 */
#include "DeviceModel.h"
#include "RoundViewerModel.h"
#include "RoundsTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace teedesk;
using namespace teedesk::test;

namespace {

// Builds a mark on course 1 at a fixed longitude; its hole and number also set the minute and
// second of its time.
RoundMark Mark(int hole, int number, double latitude, bool putt, std::optional<std::string> club)
{
    RoundMark mark;
    mark.courseId = 1;
    mark.hole = hole;
    mark.additionalNumber = number;
    mark.latitude = latitude;
    mark.longitude = 139.0;
    mark.putt = putt;
    mark.club = std::move(club);
    mark.time = {2016, 5, 12, 9, hole, number};
    return mark;
}

TEST(RoundViewerModel, RowsSayWhatEachMarkIsAndWhatCannotBeMeasured)
{
    RoundFile rounds;
    RoundSession session;
    session.start = {2016, 5, 12, 8, 30, 5};
    session.golfCourseName = "Links";
    // The two marks are 0.001 degrees of latitude apart at one longitude, which is about 111.2
    // metres.
    session.marks = {Mark(1, 1, 35.0, false, "1W"), Mark(1, 2, 35.001, true, std::nullopt)};
    // Only the second mark gets an explicitly empty lie, so the test covers both an unset lie and
    // an empty one.
    session.marks[1].lie = "";
    rounds.sessions.push_back(session);
    const RoundViewerModel model(rounds);

    const std::vector<SessionRow> sessions = model.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].when, "2016-05-12 08:30");
    EXPECT_EQ(sessions[0].golfCourse, "Links");
    EXPECT_EQ(sessions[0].holes, 1u);
    // An index past the one session, or below zero, gives nullptr.
    EXPECT_EQ(model.Session(1), nullptr);
    EXPECT_EQ(model.Session(-1), nullptr);
    ASSERT_NE(model.Session(0), nullptr);

    const std::vector<DistanceRow> distances = model.Distances(*model.Session(0));
    ASSERT_EQ(distances.size(), 2u);
    EXPECT_EQ(distances[0].hole, "C1 H1");
    EXPECT_EQ(distances[0].stroke, "S1");
    EXPECT_EQ(distances[0].club, "1W");
    EXPECT_EQ(distances[0].lie, "-"); // not recorded
    EXPECT_EQ(distances[0].metres, "111.2");
    EXPECT_EQ(distances[1].stroke, "P2");
    EXPECT_EQ(distances[1].club, "-");
    EXPECT_EQ(distances[1].lie, "-"); // recorded empty
    EXPECT_EQ(distances[1].metres, "-"); // a hole's last mark

    // The clubless putt adds no row, so 1W's single distance is both its average and its longest.
    const std::vector<ClubRow> clubs = model.Clubs(*model.Session(0));
    ASSERT_EQ(clubs.size(), 1u);
    EXPECT_EQ(clubs[0].club, "1W");
    EXPECT_EQ(clubs[0].count, 1);
    EXPECT_EQ(clubs[0].averageMetres, "111.2");
    EXPECT_EQ(clubs[0].longestMetres, "111.2");
}

TEST(RoundViewerModel, AFileWithNothingToShowGivesNoModel)
{
    TempDir folder;
    WriteText(folder.File("none.csv"), "\xEF\xBB\xBF\"bandA\"\n");
    WriteText(folder.File("rounds.csv"), SimulatedCsv(kModelBandA, 2));
    EXPECT_FALSE(RoundViewerModel::Load(folder.File("none.csv")));
    EXPECT_FALSE(RoundViewerModel::Load(folder.File("missing.csv")));
    const std::optional<RoundViewerModel> model = RoundViewerModel::Load(folder.File("rounds.csv"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Sessions().size(), 2u);
}

} // namespace
